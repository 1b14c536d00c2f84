import { useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { pickSavePath } from "../../bridge/dialogs";
import { errorText } from "../../bridge/errorText";
import type { Pipeline, PipelineRunReport } from "../../bridge/types";
import { askConfirm } from "../../components/confirm";
import { pushToast } from "../../components/toasts";
import { formatBytes, formatDuration, formatTimeAgo } from "../../lib/format";
import { useEscape } from "./PipelineRunModal";
import { runDurationMs, runReportFileName, runSummary } from "./pipelineRun";

export interface PipelineHistoryModalProps {
  pipeline: Pipeline;
  onClose: () => void;
  /** Tells the page that the pipeline has no runs any more. */
  onCleared: () => void;
}

const rowKey = (run: PipelineRunReport) => run.runId || `${run.startedAt}-${run.finishedAt}`;

function StepLine({ step }: { step: PipelineRunReport["steps"][number] }) {
  const sign = step.skipped ? "⏭" : step.error ? "⚠" : "✓";
  return (
    <div className="pipeline-history-step">
      <span aria-hidden="true">{sign}</span>
      <span className="pipeline-history-step-text">
        {step.moduleName} —{" "}
        {step.skipped
          ? "skipped"
          : `${step.itemsFound} items / ${formatBytes(step.bytesFound)}` +
            (step.itemsCleaned > 0 ? `, cleaned ${step.itemsCleaned} (${formatBytes(step.bytesCleaned)})` : "")}
        {step.error && (
          <>
            {" · "}
            <span className="pipeline-warn">{step.error}</span>
          </>
        )}
      </span>
      <span className="pipeline-run-ms">{step.durationMs}ms</span>
    </div>
  );
}

/** The stored runs of one pipeline: folding rows, a report export per run, and clearing. */
export function PipelineHistoryModal({ pipeline, onClose, onCleared }: PipelineHistoryModalProps) {
  const [runs, setRuns] = useState<PipelineRunReport[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [openKey, setOpenKey] = useState<string | null>(null);
  const [clearing, setClearing] = useState(false);
  const mounted = useRef(true);
  useEscape(true, onClose);

  useEffect(() => {
    mounted.current = true;
    api.listPipelineRuns(pipeline.id, null).then(
      (list) => {
        if (mounted.current) setRuns(Array.isArray(list) ? list : []);
      },
      (err) => {
        if (mounted.current) setError(errorText(err));
      },
    );
    return () => {
      mounted.current = false;
    };
  }, [pipeline.id]);

  const exportRun = async (run: PipelineRunReport) => {
    try {
      const target = await pickSavePath(runReportFileName(pipeline.id, run.runId), {
        name: "Pipeline run report",
        extensions: ["json"],
      });
      if (!target) return;
      await api.exportPipelineRunReport(target, run);
      pushToast("Run report exported", "success");
    } catch (err) {
      pushToast("Export failed: " + errorText(err), "error");
    }
  };

  const clear = async () => {
    const confirmed = await askConfirm({
      title: "Clear run history?",
      message: `Delete the run history for "${pipeline.name}"? This does not affect the pipeline itself - only its past run records.`,
      confirmLabel: "Clear",
      destructive: true,
    });
    if (!confirmed) return;
    setClearing(true);
    try {
      await api.clearPipelineRuns(pipeline.id);
      if (mounted.current) setRuns([]);
      onCleared();
      pushToast("Run history cleared", "success");
    } catch (err) {
      pushToast("Clear failed: " + errorText(err), "error");
    } finally {
      if (mounted.current) setClearing(false);
    }
  };

  return (
    <div className="confirm-backdrop" onClick={onClose}>
      <div
        className="confirm-modal pipeline-modal pipeline-history-modal"
        role="dialog"
        aria-modal="true"
        aria-label={`History · ${pipeline.name}`}
        onClick={(event) => event.stopPropagation()}
      >
        <div className="pipeline-modal-head">
          <h2 className="confirm-title">History · {pipeline.name}</h2>
          <button type="button" className="btn btn-ghost" onClick={onClose}>
            Close
          </button>
        </div>
        <div className="pipeline-modal-body pipeline-history-body">
          {error !== null ? (
            <div className="pipeline-error">Could not load history: {error}</div>
          ) : runs === null ? (
            <div className="pipeline-dim">Loading run history…</div>
          ) : runs.length === 0 ? (
            <div className="pipeline-dim">No runs recorded yet for this pipeline.</div>
          ) : (
            runs.map((run) => {
              const key = rowKey(run);
              const isOpen = openKey === key;
              return (
                <div key={key} className={`custom-tile pipeline-history-row${isOpen ? " open" : ""}`}>
                  <div className="pipeline-history-head" onClick={() => setOpenKey(isOpen ? null : key)}>
                    <span aria-hidden="true">{run.cancelled ? "⚠" : "✓"}</span>
                    <div className="pipeline-history-title">
                      <div className="tile-name">{formatTimeAgo(run.finishedAt)}</div>
                      <div className="pipeline-dim">
                        {runSummary(run)} · {formatDuration(runDurationMs(run))}
                        {run.cancelled && <span className="pipeline-warn"> · cancelled</span>}
                      </div>
                    </div>
                    <button
                      type="button"
                      className="btn btn-ghost"
                      title="Save this run report as JSON"
                      onClick={(event) => {
                        event.stopPropagation();
                        void exportRun(run);
                      }}
                    >
                      Export
                    </button>
                    <button
                      type="button"
                      className="pipeline-history-fold"
                      aria-expanded={isOpen}
                      aria-label={isOpen ? "Hide steps" : "Show steps"}
                    >
                      {isOpen ? "▾" : "▸"}
                    </button>
                  </div>
                  {isOpen && (
                    <div className="pipeline-history-steps">
                      {run.steps.map((step, i) => (
                        <StepLine key={`${i}-${step.moduleId}`} step={step} />
                      ))}
                      {run.runId && (
                        <div className="pipeline-dim">
                          Run id: <code>{run.runId}</code>
                        </div>
                      )}
                    </div>
                  )}
                </div>
              );
            })
          )}
        </div>
        {runs !== null && runs.length > 0 && (
          <div className="confirm-actions">
            <button type="button" className="btn btn-danger" disabled={clearing} onClick={() => void clear()}>
              {clearing ? "Clearing…" : "Clear history"}
            </button>
          </div>
        )}
      </div>
    </div>
  );
}
