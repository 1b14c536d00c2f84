import { useEffect } from "react";
import type { PipelineRunReport, PipelineStepReport } from "../../bridge/types";
import { formatBytes } from "../../lib/format";
import type { PipelineRunProgress } from "./pipelineRun";

export interface PipelineRunModalProps {
  progress: PipelineRunProgress | null;
  report: PipelineRunReport | null;
  onClose: () => void;
}

type StepRow = Omit<PipelineStepReport, "skipped" | "error"> & { error?: string | null };

/** Closes an open window on Escape. */
export function useEscape(open: boolean, onClose: () => void): void {
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      // A confirmation on top takes the Escape for itself.
      if (event.key === "Escape" && !document.querySelector('[role="alertdialog"]')) onClose();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [open, onClose]);
}

/** The window of a run: its steps as they finish, then the report's totals. */
export function PipelineRunModal({ progress, report, onClose }: PipelineRunModalProps) {
  const open = progress !== null || report !== null;
  useEscape(open, onClose);
  if (!open) return null;

  const count = report ? report.steps.length : (progress?.stepCount ?? 0);
  const rows: readonly StepRow[] = report ? report.steps : (progress?.completedSteps ?? []);
  const done = report !== null;
  const cancelled = report ? report.cancelled : (progress?.cancelled ?? false);
  const title = done
    ? cancelled
      ? "Pipeline cancelled"
      : "Pipeline complete"
    : cancelled
      ? "Cancelling pipeline…"
      : "Running pipeline…";
  const missing = count - rows.length;

  return (
    <div className="confirm-backdrop" onClick={onClose}>
      <div
        className="confirm-modal pipeline-modal pipeline-run-modal"
        role="dialog"
        aria-modal="true"
        aria-label={title}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="pipeline-modal-head">
          <h2 className="confirm-title">{title}</h2>
          <button type="button" className="btn btn-ghost" onClick={onClose}>
            {done ? "Close" : "Hide"}
          </button>
        </div>
        {!done && progress && (
          <div className="pipeline-run-current">
            Step {Math.max(progress.stepIndex + 1, 1)} of {count}: <b>{progress.currentStep}</b>
          </div>
        )}
        <div className="pipeline-modal-body">
          {rows.map((row, i) => (
            <div key={`${i}-${row.moduleId}`} className="custom-tile pipeline-run-step">
              <div className="pipeline-run-step-head">
                <span aria-hidden="true">{row.error ? "⚠" : "✓"}</span>
                <span className="tile-name">{row.moduleName}</span>
                <span className="pipeline-run-ms">{row.durationMs}ms</span>
              </div>
              <div className="pipeline-dim">
                Found {row.itemsFound} · {formatBytes(row.bytesFound)}
                {row.itemsCleaned > 0 && ` · cleaned ${row.itemsCleaned} (${formatBytes(row.bytesCleaned)})`}
                {row.error && (
                  <>
                    {" · "}
                    <span className="pipeline-warn">{row.error}</span>
                  </>
                )}
              </div>
            </div>
          ))}
          {!done && missing > 0 && (
            <div className="custom-tile pipeline-run-waiting pipeline-dim">
              Waiting for {missing} more step{missing === 1 ? "" : "s"}…
            </div>
          )}
        </div>
        {done && report && (
          <div className="pipeline-run-total">
            Total: <b>{report.totalItemsFound}</b> items found ({formatBytes(report.totalBytesFound)})
            {report.totalItemsCleaned > 0 && (
              <>
                {" · "}
                <b>{report.totalItemsCleaned}</b> cleaned ({formatBytes(report.totalBytesCleaned)})
              </>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
