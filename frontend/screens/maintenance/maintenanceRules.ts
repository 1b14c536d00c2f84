import type { ToolRunResult } from "../../bridge/types";
import { groupInOrder } from "../../lib/groupInOrder";
import type { LastRunRecord, MaintenanceTask } from "../../state/maintenanceStore";

/** How long ago a run finished: minutes and hours up to a day, then the local date and time. */
export function formatMaintenanceAgo(finishedAt: number, now: number): string {
  const elapsed = now - finishedAt;
  if (elapsed < 30_000) return "just now";
  if (elapsed < 3_600_000) return `${Math.floor(elapsed / 60_000)}m ago`;
  if (elapsed < 86_400_000) return `${Math.floor(elapsed / 3_600_000)}h ago`;
  return new Date(finishedAt).toLocaleString();
}

export interface MaintenanceSection {
  category: string;
  tasks: MaintenanceTask[];
}

/** One section per category, in the order the categories first occur; tasks keep list order. */
export function maintenanceSections(tasks: readonly MaintenanceTask[]): MaintenanceSection[] {
  return groupInOrder(tasks, (t) => t.category).map(({ key, items }) => ({ category: key, tasks: items }));
}

export function riskTone(risk: string): "risky" | "warn" | "safe" {
  return risk === "high" ? "risky" : risk === "medium" ? "warn" : "safe";
}

/** The toast that reports a finished run. */
export function runToast(task: MaintenanceTask, result: ToolRunResult): [string, "success" | "error"] {
  if (result.cancelled) return [`${task.label} aborted`, "success"];
  if (result.ok) return [`${task.label} finished (exit ${result.exitCode})`, "success"];
  return [`${task.label} finished with errors (exit ${result.exitCode})`, "error"];
}

export function abortMessage(task: MaintenanceTask): string {
  return task.elevated
    ? "We'll terminate the elevated worker and any helpers it spawned. The task will exit non-zero. Continue?"
    : "This will terminate every process started by this task and any children it spawned. Continue?";
}

/** The badge of the last run: its text and tone. */
export function lastRunBadge(run: LastRunRecord): [string, "muted" | "safe" | "risky"] {
  if (run.cancelled) return ["✕ Aborted", "muted"];
  if (run.ok) return [`✓ exit ${run.exitCode}`, "safe"];
  return [`✗ exit ${run.exitCode}`, "risky"];
}
