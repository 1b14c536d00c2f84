import { useEffect, useSyncExternalStore } from "react";
import { api } from "../bridge/api";
import { errorText } from "../bridge/errorText";
import { askConfirm } from "./confirm";
import { pushToast } from "./toasts";

export type RestorePointStatus =
  | { phase: "creating"; description: string }
  | { phase: "success"; description: string }
  | { phase: "error"; description: string; message: string };

interface RestorePointAnswer {
  ok: boolean;
  message: string;
  createdAt?: string | null;
}

export const RP_SUCCESS_HIDE_MS = 900;
export const RP_ERROR_HIDE_MS = 3_200;

let status: RestorePointStatus | null = null;
const listeners = new Set<() => void>();

export function getRestorePointStatus(): RestorePointStatus | null {
  return status;
}

export function setRestorePointStatus(next: RestorePointStatus | null): void {
  status = next;
  for (const listener of [...listeners]) listener();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/**
 * Offers a System Restore point before the action named by `description`, creates
 * it when the user agrees, and always finishes with true: the guarded action goes
 * ahead whatever happened.
 */
export async function offerRestorePoint(description: string): Promise<true> {
  const create = await askConfirm({
    title: "Create restore point?",
    message: `Create a System Restore point before "${description}"? This is a quick safety net; skip if you've already snapshotted. Windows will prompt for admin (UAC) if Corvantix isn't already elevated.`,
    confirmLabel: "Create",
    cancelLabel: "Skip",
    destructive: false,
  });
  if (!create) return true;

  setRestorePointStatus({ phase: "creating", description });
  try {
    const answer = (await api.createRestorePoint(description)) as RestorePointAnswer;
    if (answer?.ok === true) {
      setRestorePointStatus({ phase: "success", description });
      pushToast(answer.message, "success");
    } else {
      const message = String(answer?.message ?? "");
      setRestorePointStatus({ phase: "error", description, message });
      pushToast(message, "error");
    }
  } catch (error) {
    const message = errorText(error);
    setRestorePointStatus({ phase: "error", description, message });
    pushToast(`Restore point failed: ${message}`, "error");
  }
  return true;
}

/** The card at the top right while a restore point is made; mounted by the shell. */
export function RestorePointProgress() {
  const current = useSyncExternalStore(subscribe, getRestorePointStatus);

  // The hiding timer belongs to one status: a newer status drops it.
  useEffect(() => {
    if (!current || current.phase === "creating") return;
    const ms = current.phase === "success" ? RP_SUCCESS_HIDE_MS : RP_ERROR_HIDE_MS;
    const timer = setTimeout(() => {
      if (getRestorePointStatus() === current) setRestorePointStatus(null);
    }, ms);
    return () => clearTimeout(timer);
  }, [current]);

  if (!current) return null;
  return (
    <div className={`rp-progress-card rp-${current.phase}`} role="status" aria-live="polite">
      <div className="rp-progress-icon" aria-hidden="true">
        {current.phase === "creating" && <span className="rp-progress-spinner" />}
        {current.phase === "success" && <span className="rp-progress-check">✓</span>}
        {current.phase === "error" && <span className="rp-progress-x">✕</span>}
      </div>
      <div className="rp-progress-text">
        <div className="rp-progress-title">
          {current.phase === "creating" && "Creating restore point…"}
          {current.phase === "success" && "Restore point created"}
          {current.phase === "error" && "Couldn't create restore point"}
        </div>
        <div className="rp-progress-sub">
          {current.phase === "error" ? current.message : current.description}
        </div>
        {current.phase === "creating" && (
          <div className="rp-progress-hint">
            Windows is snapshotting the system — usually 10–30 s.
          </div>
        )}
      </div>
      {current.phase === "error" && (
        <button
          type="button"
          className="rp-progress-dismiss"
          aria-label="Dismiss"
          onClick={() => setRestorePointStatus(null)}
        >
          ✕
        </button>
      )}
    </div>
  );
}
