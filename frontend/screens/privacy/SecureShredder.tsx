import { useState } from "react";
import { api } from "../../bridge/api";
import { busyTracker } from "../../bridge/busyTracker";
import { pickFile } from "../../bridge/dialogs";
import { askConfirm } from "../../components/confirm";
import { pushToast } from "../../components/toasts";
import { formatBytes } from "../../lib/format";
import { clampPasses, DEFAULT_PASSES, MAX_PASSES, MIN_PASSES, passesFromInput } from "./privacyRules";

interface ShredAnswer {
  ok: boolean;
  bytes: number;
  message: string;
}

/** Overwrites one chosen file several times and deletes it. */
export function SecureShredder() {
  const [path, setPath] = useState<string | null>(null);
  // The field's text: clamped as it is typed, so the number shown is the one sent; it may
  // be empty only while the user retypes it (the passes are then the default).
  const [passesText, setPassesText] = useState(String(DEFAULT_PASSES));
  const passes = clampPasses(passesFromInput(passesText));
  const [shredding, setShredding] = useState(false);

  const pick = async () => {
    const chosen = await pickFile();
    if (chosen !== null) setPath(chosen);
  };

  const shred = async () => {
    if (path === null) return;
    const confirmed = await askConfirm({
      title: `Securely shred ${path}?`,
      message: "🔥 This is IRREVERSIBLE - the file will be unrecoverable even by forensic tools.",
      confirmLabel: "Shred",
      destructive: true,
    });
    if (!confirmed) return;
    const sent = passes;
    setShredding(true);
    const release = busyTracker.markBusy("privacy-hub");
    try {
      const answer = (await api.shredFile(path, sent)) as ShredAnswer;
      if (answer.ok) {
        pushToast(`Shredded ${formatBytes(answer.bytes)} (${sent} pass)`, "success");
        setPath(null);
      } else {
        pushToast(`Shred failed: ${answer.message}`, "error");
      }
    } catch {
      // A rejected call shows nothing; the path stays for another try.
    } finally {
      release();
      setShredding(false);
    }
  };

  return (
    <div className="tab-pane">
      <p className="muted">
        {`Overwrites a file's bytes (${passes}-pass: zeros → ones → random) before deleting, making recovery infeasible. Use for tax docs, recovery codes, etc. Standard delete leaves the bytes on disk until they're eventually overwritten by other writes - shredding does that work immediately, and once.`}
      </p>
      <div className="tab-toolbar">
        <input className="tab-input" readOnly value={path ?? ""} placeholder="Pick a file…" aria-label="File to shred" />
        <button type="button" className="btn" disabled={shredding} onClick={() => void pick()}>
          📁 Pick…
        </button>
        <label>
          Passes{" "}
          <input
            type="number"
            min={MIN_PASSES}
            max={MAX_PASSES}
            className="tab-number"
            style={{ width: 60 }}
            disabled={shredding}
            value={passesText}
            onChange={(event) => {
              const text = event.target.value;
              setPassesText(text.trim() === "" ? "" : String(clampPasses(passesFromInput(text))));
            }}
            onBlur={() => setPassesText(String(passes))}
          />
        </label>
        <button
          type="button"
          className="btn danger"
          disabled={shredding || path === null}
          onClick={() => void shred()}
        >
          {shredding ? "Shredding…" : "🔥 Shred"}
        </button>
      </div>
    </div>
  );
}
