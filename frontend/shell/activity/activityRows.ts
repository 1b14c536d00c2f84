// What the activity drawer lists, built from the page-wide stores at one moment.
import type { Manifest } from "../../bridge/types";
import type { ActivityFeedEntry } from "../../state/activityFeed";
import type { LastRunRecord, MaintenanceTask } from "../../state/maintenanceStore";
import type { ScanEntries, ScanHistoryEntry, ScanState } from "../../state/scanRegistry";

export const FEED_ROWS = 25;

/** Names of the pages that report background work; any other page shows its id. */
export const busyPageLabels: Readonly<Record<string, string>> = {
  smart: "Smart Scan",
  "app-updater": "App Updater",
  pipelines: "Pipelines",
  drivers: "Drivers",
  "disk-images": "Containers & VMs",
  "deep-clean": "Deep Clean",
  "disk-space": "Disk Space",
  uninstall: "Uninstall",
  "forensics-hub": "Forensics",
  "privacy-hub": "Privacy",
  junk: "Junk",
};

export interface ScanRow {
  moduleId: string;
  name: string;
  /** Null for a module known only from the history of an earlier run. */
  state: ScanState | null;
  history: ScanHistoryEntry | null;
  running: boolean;
  /** Milliseconds of the finish, 0 when unknown. */
  time: number;
}

export interface MaintenanceRow {
  taskId: string;
  label: string;
  running: boolean;
  lastRun: LastRunRecord | null;
}

export interface ActivitySources {
  scans: ScanEntries;
  getHistory: (moduleId: string) => ScanHistoryEntry | null;
  modules: readonly Manifest[];
  tasks: readonly MaintenanceTask[];
  running: ReadonlySet<string>;
  lastRun: ReadonlyMap<string, LastRunRecord>;
  busyPages: readonly string[];
  feed: readonly ActivityFeedEntry[];
  /** The read mark: finished items newer than it are unread. */
  ack: number;
}

export interface ActivityRows {
  runningScans: ScanRow[];
  finishedScans: ScanRow[];
  runningTasks: MaintenanceRow[];
  finishedTasks: MaintenanceRow[];
  /** Every page the tracker reports (each counts as running work). */
  busyPages: readonly string[];
  /** The busy pages that get a row of their own. */
  busyRows: string[];
  feed: ActivityFeedEntry[];
  runningCount: number;
  hasFinished: boolean;
  unreadCount: number;
}

/** Milliseconds of a feed entry's time stamp, NaN when it names no time. */
export function feedTime(entry: ActivityFeedEntry): number {
  return Date.parse(entry.timestamp);
}

export function buildActivityRows(src: ActivitySources): ActivityRows {
  const nameOf = (id: string) => src.modules.find((m) => m.id === id)?.name ?? id;
  const held = new Set(src.scans.map(([id]) => id));
  const scanRows: ScanRow[] = src.scans.map(([moduleId, state]) => {
    const history = src.getHistory(moduleId);
    return {
      moduleId,
      name: nameOf(moduleId),
      state,
      history,
      running: state.scanning,
      time: state.finishedAt ?? history?.finishedAt ?? 0,
    };
  });
  for (const module of src.modules) {
    if (held.has(module.id)) continue;
    const history = src.getHistory(module.id);
    if (!history) continue;
    scanRows.push({
      moduleId: module.id,
      name: module.name,
      state: null,
      history,
      running: false,
      time: history.finishedAt ?? 0,
    });
  }
  // Array sort is stable: equal keys keep their order.
  scanRows.sort((a, b) => Number(b.running) - Number(a.running) || b.time - a.time);

  const taskLabel = (id: string) =>
    src.lastRun.get(id)?.label ?? src.tasks.find((t) => t.id === id)?.label ?? id;
  const runningTasks: MaintenanceRow[] = [...src.running].map((taskId) => ({
    taskId,
    label: taskLabel(taskId),
    running: true,
    lastRun: src.lastRun.get(taskId) ?? null,
  }));
  const finishedTasks: MaintenanceRow[] = [...src.lastRun]
    .filter(([taskId]) => !src.running.has(taskId))
    .sort(([, a], [, b]) => b.finishedAt - a.finishedAt)
    .map(([taskId, lastRun]) => ({ taskId, label: lastRun.label || taskId, running: false, lastRun }));

  const runningScans = scanRows.filter((r) => r.running);
  const finishedScans = scanRows.filter((r) => !r.running);
  const scanningIds = new Set(runningScans.map((r) => r.moduleId));
  const feed = src.feed.slice(0, FEED_ROWS);

  const unreadCount =
    finishedScans.filter((r) => r.time > src.ack).length +
    finishedTasks.filter((r) => (r.lastRun?.finishedAt ?? 0) > src.ack).length +
    feed.filter((e) => feedTime(e) > src.ack).length;

  return {
    runningScans,
    finishedScans,
    runningTasks,
    finishedTasks,
    busyPages: src.busyPages,
    busyRows: src.busyPages.filter((p) => p !== "maintenance" && !scanningIds.has(p)),
    feed,
    runningCount: runningScans.length + runningTasks.length + src.busyPages.length,
    hasFinished: finishedScans.length > 0 || finishedTasks.length > 0 || feed.length > 0,
    unreadCount,
  };
}

export type Tone = "scanning" | "muted" | "danger" | "ok";

export function scanStatus(row: ScanRow): { text: string; tone: Tone } {
  const s = row.state;
  if (!s) return { text: "Complete", tone: "ok" };
  if (s.scanning) return { text: "Scanning", tone: "scanning" };
  if (s.cancelled) return { text: "Cancelled", tone: "muted" };
  if (s.error !== null) return { text: "Failed", tone: "danger" };
  if (s.result) return { text: "Complete", tone: "ok" };
  return { text: "Idle", tone: "muted" };
}

export function maintenanceStatus(row: MaintenanceRow): { text: string; tone: Tone } {
  if (row.running) return { text: "Running", tone: "scanning" };
  if (!row.lastRun) return { text: "Idle", tone: "muted" };
  return row.lastRun.ok ? { text: "Complete", tone: "ok" } : { text: "Failed", tone: "danger" };
}

/** The drawer's own duration rule: ms below a second, seconds with one decimal below a minute, else minutes. */
export function activityDuration(ms: number): string {
  if (ms < 1_000) return `${ms}ms`;
  if (ms < 60_000) return `${(ms / 1_000).toFixed(1)}s`;
  return `${Math.round(ms / 60_000)}m`;
}

export type FeedTone = "ok" | "fail" | "warn";

export function isVersionNotice(entry: ActivityFeedEntry): boolean {
  return entry.kind === "update-available";
}

export function feedTone(entry: ActivityFeedEntry): FeedTone {
  if (entry.kind === "pipeline-run-failed" || entry.kind === "pipeline-missing") return "fail";
  if (entry.kind === "pipeline-run-cancelled") return "warn";
  return "ok";
}

export function feedIcon(entry: ActivityFeedEntry): string {
  if (isVersionNotice(entry)) return "⬆";
  const tone = feedTone(entry);
  return tone === "fail" ? "⚠" : tone === "warn" ? "⏸" : "✓";
}
