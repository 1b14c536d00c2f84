/** The pure rules of the Performance screen: records, sorting, texts and toasts. */

export type ImpactLevel = "low" | "medium" | "high";

export interface ProcInstance {
  pid: number;
  started_at: number;
}

export interface RunningApp {
  app_id: string;
  display_name: string;
  exe_path: string;
  memory_bytes: number;
  cpu_percent: number | null;
  impact: ImpactLevel;
  instance_count: number;
  instances: ProcInstance[];
  can_suspend: boolean;
  block_reason?: string | null;
}

export interface SleepingApp {
  app_id: string;
  display_name: string;
  exe_path: string;
  instances: ProcInstance[];
  suspended_at: number;
}

export interface RunningAppsView {
  active: RunningApp[];
  sleeping: SleepingApp[];
}

export interface SleepWakeResult {
  suspended: number;
  skipped: number;
  error?: string | null;
}

export type SortKey = "name" | "impact" | "cpu" | "memory" | "procs";
export type SortDir = "asc" | "desc";

export const serviceKeywords = [
  "sql",
  "postgres",
  "mysql",
  "mongo",
  "redis",
  "vmware",
  "virtualbox",
  "docker",
  "backup",
  "dropbox",
  "onedrive",
  "googledrive",
  "gdrive",
  "sync",
  "code",
  "idea",
] as const;

const IMPACT_RANK: Record<ImpactLevel, number> = { low: 0, medium: 1, high: 2 };

const nameCollator = new Intl.Collator(undefined, { sensitivity: "base" });

export function compareNames(a: string, b: string): number {
  return nameCollator.compare(a, b);
}

function keyDifference(key: SortKey, a: RunningApp, b: RunningApp): number {
  switch (key) {
    case "name":
      return compareNames(a.display_name, b.display_name);
    case "impact":
      return (IMPACT_RANK[a.impact] ?? 0) - (IMPACT_RANK[b.impact] ?? 0);
    case "cpu":
      return (a.cpu_percent ?? 0) - (b.cpu_percent ?? 0);
    case "memory":
      return a.memory_bytes - b.memory_bytes;
    case "procs":
      return a.instance_count - b.instance_count;
  }
}

/** Filtered by name or path, then sorted; the names break ties, and descending negates all. */
export function visibleApps(apps: readonly RunningApp[], filter: string, key: SortKey, dir: SortDir): RunningApp[] {
  const needle = filter.trim().toLowerCase();
  const kept = needle
    ? apps.filter((a) => a.display_name.toLowerCase().includes(needle) || a.exe_path.toLowerCase().includes(needle))
    : [...apps];
  const sign = dir === "desc" ? -1 : 1;
  return kept.sort((a, b) => {
    const d = keyDifference(key, a, b);
    return sign * (d !== 0 && !Number.isNaN(d) ? d : compareNames(a.display_name, b.display_name));
  });
}

/** The key and direction after choosing `key` in the header. */
export function nextSort(current: SortKey, dir: SortDir, key: SortKey): { key: SortKey; dir: SortDir } {
  if (key === current) return { key, dir: dir === "asc" ? "desc" : "asc" };
  return { key, dir: key === "name" ? "asc" : "desc" };
}

export function looksLikeServiceApp(displayName: string, exePath: string): boolean {
  const text = `${displayName} ${exePath}`.toLowerCase();
  return serviceKeywords.some((word) => text.includes(word));
}

export function memoryText(bytes: number | null | undefined): string {
  if (!bytes) return "-";
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 ** 2) return `${Math.round(bytes / 1024)} KB`;
  if (bytes < 1024 ** 3) return `${Math.round(bytes / 1024 ** 2)} MB`;
  return `${(bytes / 1024 ** 3).toFixed(1)} GB`;
}

export function cpuText(percent: number | null | undefined): string {
  return `${(percent ?? 0).toFixed(1)}%`;
}

/** Whole minutes since `suspendedAt` (Unix milliseconds), never negative. */
export function timeAsleep(suspendedAt: number, now: number): string {
  const minutes = Math.max(0, Math.floor((now - suspendedAt) / 60_000));
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes}m ago`;
  return `${Math.floor(minutes / 60)}h ago`;
}

export function sleepMessage(app: Pick<RunningApp, "display_name" | "exe_path" | "instance_count">): string {
  if (looksLikeServiceApp(app.display_name, app.exe_path)) {
    return `${app.display_name} looks like an app that may have open network connections, file locks, or unsaved work (database, sync client, IDE, VM). Sleeping it freezes the process - connections may time out and other software may behave oddly until you wake it.`;
  }
  return `Sleeping ${app.display_name} pauses all ${app.instance_count} of its processes until you wake it. Network connections, file syncs, and other in-flight work will stall while it's asleep.`;
}

export interface ToastSpec {
  text: string;
  kind: "success" | "error";
}

/** What a sleep's answer toasts: the success line and the error, either or both. */
export function sleepToasts(name: string, result: SleepWakeResult): ToastSpec[] {
  const out: ToastSpec[] = [];
  if (result.suspended > 0) {
    const count = result.suspended === 1 ? "" : ` (${result.suspended} processes)`;
    out.push({ text: `Slept ${name}${count}`, kind: "success" });
  }
  if (result.error) out.push({ text: result.error, kind: "error" });
  return out;
}

export function wakeToasts(name: string, result: SleepWakeResult): ToastSpec[] {
  const out: ToastSpec[] = [];
  if (result.suspended > 0) out.push({ text: `Waked ${name}`, kind: "success" });
  if (result.error) out.push({ text: result.error, kind: "error" });
  return out;
}
