import type { PipelineRunReport, PipelineStepReport } from "../../bridge/types";
import { formatBytes } from "../../lib/format";
import type { ActivityFeedEntry } from "../../state/activityFeed";

export const PIPELINE_PROGRESS_EVENT = "pipeline://progress";

/** The payload of "pipeline://progress" as the page reads it. */
export interface PipelineProgressEvent {
  phase: "started" | "step-started" | "step-completed" | "cancelled" | "completed" | string;
  pipelineId?: string;
  stepIndex?: number;
  stepCount?: number;
  moduleId?: string;
  moduleName?: string;
  itemsFound?: number;
  bytesFound?: number;
  itemsCleaned?: number;
  bytesCleaned?: number;
  durationMs?: number;
  error?: string | null;
}

// A step that ran (a skipped one is never reported while the run goes on).
export type CompletedStep = Omit<PipelineStepReport, "skipped"> & { skipped: false };

export interface PipelineRunProgress {
  /** -1 until the first step starts. */
  stepIndex: number;
  stepCount: number;
  currentStep: string;
  completedSteps: readonly CompletedStep[];
  cancelled: boolean;
}

export function startingProgress(stepCount: number): PipelineRunProgress {
  return { stepIndex: -1, stepCount, currentStep: "Starting…", completedSteps: [], cancelled: false };
}

const count = (n: unknown) => (typeof n === "number" && Number.isFinite(n) ? n : 0);

/**
 * One event applied to the held progress, whatever pipeline it concerns. Only "started"
 * makes progress out of none: the steps of a run whose window was closed are dropped.
 */
export function applyProgressEvent(
  progress: PipelineRunProgress | null,
  event: PipelineProgressEvent | null | undefined,
): PipelineRunProgress | null {
  if (!event || typeof event !== "object") return progress;
  if (event.phase === "started") return startingProgress(count(event.stepCount));
  if (!progress) return null;
  switch (event.phase) {
    case "step-started":
      return {
        ...progress,
        stepIndex: count(event.stepIndex),
        currentStep: event.moduleName || event.moduleId || "",
      };
    case "step-completed": {
      const done: CompletedStep = {
        moduleId: event.moduleId ?? "",
        moduleName: event.moduleName ?? "",
        itemsFound: count(event.itemsFound),
        bytesFound: count(event.bytesFound),
        itemsCleaned: count(event.itemsCleaned),
        bytesCleaned: count(event.bytesCleaned),
        durationMs: count(event.durationMs),
        ...(event.error ? { error: event.error } : {}),
        skipped: false,
      };
      return { ...progress, completedSteps: [...progress.completedSteps, done] };
    }
    case "cancelled":
    case "completed":
      return { ...progress, cancelled: event.phase === "cancelled" };
    default:
      return progress;
  }
}

/** The success toast of a finished run. */
export function finishedRunToast(report: PipelineRunReport): string {
  if (report.cancelled) return `Pipeline cancelled - found ${report.totalItemsFound} items so far`;
  const cleaned =
    report.totalItemsCleaned > 0
      ? ` · cleaned ${report.totalItemsCleaned} items (${formatBytes(report.totalBytesCleaned)})`
      : "";
  return `Pipeline finished - found ${report.totalItemsFound} items (${formatBytes(report.totalBytesFound)})${cleaned}`;
}

/** The error toast of a run that failed; the back-end's already-running text stands alone. */
export function failedRunToast(error: string): string {
  return error.includes("Pipeline already running") ? error : `Pipeline failed: ${error}`;
}

/** The activity-feed entry of a run started in the window. */
export function runActivityEntry(report: PipelineRunReport): ActivityFeedEntry {
  let body: string;
  if (report.cancelled) body = `Cancelled · found ${report.totalItemsFound} items so far`;
  else if (report.totalItemsCleaned > 0) body = `Cleaned ${report.totalItemsCleaned} items (${formatBytes(report.totalBytesCleaned)})`;
  else if (report.totalItemsFound > 0) body = `Found ${report.totalItemsFound} items (${formatBytes(report.totalBytesFound)}) · nothing cleaned`;
  else body = "Nothing to do — system is clean.";
  return {
    id: report.runId ? report.runId : `${report.finishedAt}:${report.pipelineId}`,
    pipelineId: report.pipelineId,
    pipelineName: report.pipelineName,
    timestamp: report.finishedAt,
    title: `Corvantix — ${report.pipelineName}`,
    body,
    kind: report.cancelled ? "pipeline-run-cancelled" : "pipeline-run-complete",
    report,
  };
}

/** The default file name of a run report: pipeline id, "-", eight characters of the run id. */
export function runReportFileName(pipelineId: string, runId: string | null | undefined): string {
  return `${pipelineId}-${runId ? runId.slice(0, 8) : "run"}.json`;
}

/** A history row's summary of a run. */
export function runSummary(report: PipelineRunReport): string {
  if (report.cancelled) return "cancelled";
  if (report.totalItemsCleaned > 0) return `cleaned ${report.totalItemsCleaned} items, ${formatBytes(report.totalBytesCleaned)}`;
  if (report.totalItemsFound > 0) return `found ${report.totalItemsFound} items, ${formatBytes(report.totalBytesFound)}`;
  return "nothing to do";
}

/** How long a run took, never negative. */
export function runDurationMs(report: PipelineRunReport): number {
  const ms = Date.parse(report.finishedAt) - Date.parse(report.startedAt);
  return Number.isFinite(ms) && ms > 0 ? ms : 0;
}
