import type { Manifest, Pipeline, PipelineRunReport } from "../../bridge/types";
import { formatTimeAgo } from "../../lib/format";
import { DEFAULT_PIPELINE_ICON, runOutcome, stepCountText, stepsLine } from "./pipelineDraft";
import { describeSchedule } from "./schedule";

export interface PipelineCardProps {
  pipeline: Pipeline;
  modules: readonly Manifest[];
  lastRun: PipelineRunReport | null;
  /** The id of the pipeline this page runs, or null. */
  runningId: string | null;
  onRun: () => void;
  onAbort: () => void;
  onEdit: () => void;
  onHistory: () => void;
  onClone: () => void;
  onExport: () => void;
  onDelete: () => void;
}

export function PipelineCard(props: PipelineCardProps) {
  const { pipeline: p, lastRun, runningId } = props;
  const runsHere = runningId === p.id;
  const steps = p.steps ?? [];
  const schedule = describeSchedule(p.schedule);
  const outcome = lastRun ? runOutcome(lastRun) : null;
  return (
    <div className="custom-tile module-tile pipeline-card" data-pipeline-id={p.id}>
      <div className="tile-head">
        <span className="tile-icon">{p.icon || DEFAULT_PIPELINE_ICON}</span>
        <div style={{ flex: 1, minWidth: 0 }}>
          <div className="tile-name">{p.name}</div>
          <div className="tile-cat">{stepCountText(steps.length)}</div>
        </div>
      </div>
      <div className="tile-desc">{p.description || "No description."}</div>
      <div className="tile-meta tile-steps">{stepsLine(steps, props.modules)}</div>
      {schedule !== null && <div className="tile-meta tile-schedule">⏰ {schedule}</div>}
      {lastRun && outcome && (
        <div className="tile-meta tile-lastrun" title={`Run id: ${lastRun.runId || "—"}`}>
          <span>
            Last run: {formatTimeAgo(lastRun.finishedAt)}{" "}
            <span className={outcome.tone === "warn" ? "pipeline-warn" : outcome.tone === "muted" ? "pipeline-muted" : undefined}>
              {outcome.text}
            </span>
          </span>
        </div>
      )}
      <div className="tile-actions">
        {runsHere ? (
          <>
            <button type="button" className="btn btn-danger" title="Abort the running pipeline" onClick={props.onAbort}>
              ✕ Abort
            </button>
            <button type="button" className="btn primary" disabled>
              Running…
            </button>
          </>
        ) : (
          <button
            type="button"
            className="btn primary"
            disabled={runningId !== null}
            title={runningId !== null ? "Another pipeline is running" : "Run this pipeline"}
            onClick={props.onRun}
          >
            ▶ Run
          </button>
        )}
        <button type="button" className="btn btn-ghost" disabled={runsHere} onClick={props.onEdit}>
          Edit
        </button>
        <button
          type="button"
          className="btn btn-ghost"
          disabled={runsHere || lastRun === null}
          title={lastRun ? "View past runs" : "No runs yet"}
          onClick={props.onHistory}
        >
          History
        </button>
        <button type="button" className="btn btn-ghost" disabled={runsHere} title="Duplicate this pipeline" onClick={props.onClone}>
          Clone
        </button>
        <button type="button" className="btn btn-ghost" disabled={runsHere} onClick={props.onExport}>
          Export
        </button>
        <button type="button" className="btn btn-danger" disabled={runsHere} onClick={props.onDelete}>
          Delete
        </button>
      </div>
    </div>
  );
}
