import { useEffect } from "react";
import { LogPane } from "../../components/LogPane";
import type { MaintenanceStore, MaintenanceTask } from "../../state/maintenanceStore";

export interface MaintenanceLogModalProps {
  task: MaintenanceTask;
  store: MaintenanceStore;
  onClose: () => void;
}

/** One task's live log as a sheet at the right; the caller redraws it on every store change. */
export function MaintenanceLogModal({ task, store, onClose }: MaintenanceLogModalProps) {
  const running = store.isRunning(task.id);
  const lines = store.getLogs(task.id);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  return (
    <div
      className="confirm-backdrop maint-log-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="confirm-modal maint-log-modal" role="dialog" aria-modal="true" aria-label={`${task.label} log`}>
        <div className="maint-log-head">
          <span className="maint-log-icon" aria-hidden="true">
            {task.icon}
          </span>
          <div>
            <div className="maint-log-name">{task.label}</div>
            <div className="maint-log-sub">{running ? "Running…" : `${lines.length} lines`}</div>
          </div>
          <div className="maint-log-actions">
            <button
              type="button"
              className="btn small"
              title="Clear log buffer"
              disabled={running || lines.length === 0}
              onClick={() => store.clearLogs(task.id)}
            >
              Clear
            </button>
            <button type="button" className="btn small" onClick={onClose}>
              Close
            </button>
          </div>
        </div>
        <div className="maint-log-body">
          {lines.length === 0 ? <div className="muted">No output yet.</div> : <LogPane lines={lines} maxHeight={null} />}
        </div>
      </div>
    </div>
  );
}
