import { storageKeys } from "../../state/storageKeys";
import { readStored, writeStored } from "../../state/storage";

/** True once the notice was acknowledged; a storage that refuses reads counts as not. */
export function noticeAcknowledged(): boolean {
  return readStored(storageKeys.forensicsFirstVisitAcked) === "true";
}

/** Stores the acknowledgement; a refused write only means the notice shows again next time. */
export function acknowledgeNotice(): void {
  writeStored(storageKeys.forensicsFirstVisitAcked, "true");
}

/** What the Artifacts tab shows, once, before it reads anything. */
export function ForensicsNotice({ onAcknowledge }: { onAcknowledge: () => void }) {
  return (
    <div className="forensics-page">
      <div className="forensics-notice">
        <span className="forensics-notice-icon" aria-hidden="true">
          🔬
        </span>
        <h2>Forensics</h2>
        <p className="forensics-notice-lead">
          This pillar surfaces sensitive information about activity on this PC: programs that ran, devices that were
          plugged in, files that were opened, autostart entries, and browser activity.
        </p>
        <ul className="forensics-notice-rules">
          <li>
            <strong>Read-only.</strong> Forensics never modifies the system. Cleanup of these artifacts (where
            available) is in the Privacy pillar.
          </li>
          <li>
            <strong>Audited.</strong> Every read is logged to <code>%LOCALAPPDATA%\Corvantix\forensic-audit.log</code>{" "}
            with timestamp, artifact id, and record count.
          </li>
          <li>
            <strong>Redacted exports.</strong> Reports default to &quot;paths and PII redacted&quot;. Raw exports
            require an explicit confirmation per export.
          </li>
          <li>
            <strong>Never decrypts secrets.</strong> Browser forensics shows presence and counts only - passwords and
            encrypted cookies are not unwrapped.
          </li>
        </ul>
        <button type="button" className="btn primary forensics-notice-ack" onClick={onAcknowledge}>
          I understand - open Forensics
        </button>
      </div>
    </div>
  );
}
