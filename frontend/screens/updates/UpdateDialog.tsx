import { useEffect, useRef, useState, type MouseEvent } from "react";
import { api } from "../../bridge/api";
import { invokeCommand } from "../../bridge/bridge";
import { errorText } from "../../bridge/errorText";
import type { UpdateCheckResult } from "../../bridge/types";
import { windowOps } from "../../bridge/windowOps";
import { pushToast } from "../../components/toasts";
import { skipVersion } from "./updateCheck";

export type UpdateDialogState = "idle" | "downloading" | "confirm-unverified" | "installing" | "error";

interface UpdateDownloadResult {
  ok: boolean;
  localPath: string;
  bytes: number;
  message: string;
  verified: boolean;
  sha256: string;
}

interface InstallResult {
  ok: boolean;
  message: string;
}

/** Time between the installer's start and the request to quit, so the toast can be read. */
export const QUIT_DELAY_MS = 1500;

export interface UpdateDialogProps {
  update: UpdateCheckResult;
  onClose: () => void;
}

/**
 * The offer of a newer release: its notes, then install, postpone or skip. Only a
 * download whose checksum matched is installed; one that could not be verified is
 * shown with its digest and can only be postponed or skipped.
 */
export function UpdateDialog({ update, onClose }: UpdateDialogProps) {
  const [state, setState] = useState<UpdateDialogState>("idle");
  const [message, setMessage] = useState("");
  const [digest, setDigest] = useState("");
  const primaryRef = useRef<HTMLButtonElement>(null);
  const laterRef = useRef<HTMLButtonElement>(null);
  const pressedOnBackdrop = useRef(false);
  const busy = state === "downloading" || state === "installing";
  const busyRef = useRef(busy);
  busyRef.current = busy;

  useEffect(() => {
    (state === "confirm-unverified" ? laterRef : primaryRef).current?.focus();
  }, [state === "confirm-unverified"]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || busyRef.current) return;
      event.preventDefault();
      event.stopPropagation();
      onClose();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [onClose]);

  const install = async (localPath: string) => {
    setState("installing");
    const answer = (await api.installUpdate(localPath)) as InstallResult;
    if (!answer?.ok) {
      setMessage(answer?.message || "Installer launch failed");
      setState("error");
      return;
    }
    pushToast("Installer launched. App will exit.", "success");
    setTimeout(() => {
      api.quitForUpdate().catch(() => {
        windowOps.close().catch(() => {});
      });
    }, QUIT_DELAY_MS);
  };

  const download = async () => {
    setState("downloading");
    setMessage("");
    try {
      const answer = (await api.downloadUpdate(
        update.assetUrl,
        update.assetName,
        update.expectedSha256Url || "",
      )) as UpdateDownloadResult;
      if (!answer?.ok) {
        setMessage(answer?.message || "Download failed");
        setState("error");
        return;
      }
      setDigest(answer.sha256 ?? "");
      if (answer.verified === true) await install(answer.localPath);
      else setState("confirm-unverified");
    } catch (error) {
      setMessage(errorText(error));
      setState("error");
    }
  };

  const skip = () => {
    skipVersion(update.latestVersion);
    onClose();
  };

  const openReleasePage = (event: MouseEvent) => {
    event.preventDefault();
    invokeCommand("opener:open_url", { url: update.htmlUrl }).catch((error: unknown) => {
      pushToast(`Failed to open: ${errorText(error)}`, "error");
    });
  };

  const primaryLabel = state === "downloading" ? "Downloading…" : state === "installing" ? "Installing…" : "Install now";

  return (
    <div
      className="confirm-backdrop"
      onMouseDown={(event) => {
        pressedOnBackdrop.current = event.target === event.currentTarget;
      }}
      onClick={(event) => {
        if (pressedOnBackdrop.current && event.target === event.currentTarget && !busy) onClose();
      }}
    >
      <div
        className="confirm-modal update-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby="update-dialog-title"
        style={{ width: "min(560px, calc(100vw - 48px))" }}
      >
        <h2 className="confirm-title" id="update-dialog-title">
          Update available - {update.latestVersion}
        </h2>
        <div className="confirm-message" style={{ maxHeight: 280, overflowY: "auto", whiteSpace: "normal" }}>
          <p style={{ marginTop: 0 }}>
            You have <strong>{update.currentVersion}</strong>. Latest is <strong>{update.latestVersion}</strong>
            {update.publishedAt ? ` (published ${update.publishedAt.slice(0, 10)})` : ""}.
          </p>
          <pre className="update-notes" style={{ whiteSpace: "pre-wrap", wordBreak: "break-word" }}>
            {update.notes || "(no release notes)"}
          </pre>
          {update.htmlUrl && (
            <p>
              <a href={update.htmlUrl} onClick={openReleasePage}>
                View on GitHub
              </a>
            </p>
          )}
          {state === "downloading" && <p>Downloading…</p>}
          {state === "installing" && <p>Launching installer…</p>}
          {state === "error" && message && (
            <p className="update-error" style={{ color: "var(--risky)" }}>
              {message}
            </p>
          )}
        </div>
        {/* Outside the scrolling notes, so the reason stays in sight above the two buttons left. */}
        {state === "confirm-unverified" && (
          <div className="callout callout-warn update-unverified" role="alert" style={{ flexDirection: "column", marginTop: 14 }}>
            <strong>⚠️ Could not verify integrity</strong>
            <p style={{ margin: 0 }}>
              {update.expectedSha256Url
                ? "The publisher's checksum file did not load. The installer was downloaded but its integrity could not be confirmed."
                : "This release does not publish a SHA-256 checksum. The installer was downloaded but its integrity could not be confirmed."}
            </p>
            <code style={{ fontFamily: "var(--font-mono)", wordBreak: "break-all" }}>SHA-256: {digest}</code>
          </div>
        )}
        <div className="confirm-actions">
          <button type="button" className="btn ghost" disabled={busy} onClick={skip}>
            Skip this version
          </button>
          <button type="button" ref={laterRef} className="btn ghost" disabled={busy} onClick={onClose}>
            Later
          </button>
          {state !== "confirm-unverified" && (
            <button
              type="button"
              ref={primaryRef}
              className="btn primary"
              disabled={busy || !update.assetUrl}
              onClick={() => void download()}
            >
              {primaryLabel}
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
