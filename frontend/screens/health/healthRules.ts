import type { HealthMetric, HealthSnapshot } from "../../bridge/types";

export type HealthStatus = "ok" | "warn" | "bad" | "unknown";

/** The cards a run is expected to bring, for the placeholders while it runs. */
export const healthMetricCatalogue: ReadonlyArray<{ id: string; label: string; icon: string }> = [
  { id: "drives", label: "Drive Space", icon: "💾" },
  { id: "smart", label: "Disk SMART", icon: "🩺" },
  { id: "battery", label: "Battery Health", icon: "🔋" },
  { id: "memory", label: "Memory", icon: "🧠" },
  { id: "thermal", label: "Thermal & CPU", icon: "🌡️" },
  { id: "network", label: "Network", icon: "🌐" },
  { id: "drivers", label: "Drivers", icon: "🧩" },
  { id: "updates", label: "Pending Updates", icon: "⬇️" },
  { id: "reboot", label: "Reboot Status", icon: "🔄" },
  { id: "defender", label: "Antivirus", icon: "🛡️" },
  { id: "bsod", label: "Crash History", icon: "💥" },
];

const STATUS_WORDS: Record<string, string> = {
  bad: "Action Needed",
  warn: "Attention",
  unknown: "Unknown",
  ok: "Healthy",
};

const STATUS_RANKS: Record<string, number> = { bad: 0, warn: 1, unknown: 2, ok: 3 };

export function statusWord(status: string): string {
  return STATUS_WORDS[status] ?? status;
}

export function statusRank(status: string): number {
  return STATUS_RANKS[status] ?? 9;
}

/** Only an explicit false counts as not applicable. */
export const isApplicable = (metric: HealthMetric) => metric.applicable !== false;

export interface StatusCounts {
  ok: number;
  warn: number;
  bad: number;
  unknown: number;
}

export function countStatuses(metrics: readonly HealthMetric[]): StatusCounts {
  const counts: StatusCounts = { ok: 0, warn: 0, bad: 0, unknown: 0 };
  for (const metric of metrics) {
    if (!isApplicable(metric)) continue;
    if (metric.status === "ok" || metric.status === "warn" || metric.status === "bad" || metric.status === "unknown") {
      counts[metric.status] += 1;
    }
  }
  return counts;
}

export function overallStatus(counts: StatusCounts): HealthStatus {
  if (counts.bad > 0) return "bad";
  if (counts.warn > 0) return "warn";
  if (counts.ok > 0) return "ok";
  return "unknown";
}

/** 0..100, or null when nothing but unknown metrics came back. */
export function healthScore(ok: number, warn: number, bad: number): number | null {
  if (ok + warn + bad === 0) return null;
  if (bad > 0) return Math.max(5, 49 - 5 * bad);
  if (warn > 0) return Math.max(50, 74 - 3 * warn);
  return 100;
}

/** The marker never sits on the track's very edge. */
export const scoreMarkerPercent = (score: number) => Math.min(98, Math.max(2, score));

export function tierWord(status: HealthStatus): string {
  return status === "bad" ? "Poor" : status === "warn" ? "Moderate" : status === "ok" ? "Healthy" : "-";
}

export function heroHeadline(snapshot: HealthSnapshot | null, status: HealthStatus): string {
  if (!snapshot) return "Probing your system…";
  switch (status) {
    case "ok":
      return "Your PC looks great";
    case "warn":
      return "A few things worth a look";
    case "bad":
      return "Action recommended";
    default:
      return "Couldn't probe everything";
  }
}

/** Streamed metrics: the one with the same id is replaced, a new one goes to the end. */
export function mergeMetric(snapshot: HealthSnapshot | null, metric: HealthMetric): HealthSnapshot {
  const base = snapshot ?? { generatedAt: "", metrics: [] };
  const at = base.metrics.findIndex((m) => m.id === metric.id);
  const metrics = at >= 0 ? base.metrics.map((m, i) => (i === at ? metric : m)) : [...base.metrics, metric];
  return { ...base, metrics };
}

/** The applicable metrics by status rank (stable), ok ones left out while something is wrong and they are hidden. */
export function visibleCards(metrics: readonly HealthMetric[], showHealthy: boolean): HealthMetric[] {
  const applicable = metrics.filter(isApplicable);
  const troubled = applicable.some((m) => m.status === "warn" || m.status === "bad");
  const shown = troubled && !showHealthy ? applicable.filter((m) => m.status !== "ok") : applicable;
  return shown
    .map((metric, index) => ({ metric, index }))
    .sort((a, b) => statusRank(a.metric.status) - statusRank(b.metric.status) || a.index - b.index)
    .map(({ metric }) => metric);
}

/** Catalogue entries still to come in this run, skipping those known not to apply here. */
export function placeholderCards(metrics: readonly HealthMetric[], notApplicable: ReadonlySet<string>) {
  const arrived = new Set(metrics.map((m) => m.id));
  return healthMetricCatalogue.filter((entry) => !arrived.has(entry.id) && !notApplicable.has(entry.id));
}

/** The stored not-applicable ids: anything but a JSON array is none, entries that are not texts are dropped. */
export function parseNaIds(stored: unknown): Set<string> {
  if (!Array.isArray(stored)) return new Set();
  return new Set(stored.filter((id): id is string => typeof id === "string"));
}

export interface DriftBaseline {
  overall: number;
  ts: number;
}

export interface DriftDecision {
  /** The baseline to store, when one is to be stored. */
  store: DriftBaseline | null;
  notice: string | null;
}

/** What one smart score means against the stored baseline text (null when none is stored). */
export function decideDrift(storedText: string | null, overall: number, now: number): DriftDecision {
  const fresh = { store: { overall, ts: now }, notice: null };
  if (storedText === null) return fresh;
  let stored: unknown;
  try {
    stored = JSON.parse(storedText);
  } catch {
    return fresh;
  }
  const before = (stored as { overall?: unknown } | null)?.overall;
  if (typeof before !== "number" || !Number.isFinite(before)) return fresh;
  if (overall < before - 10) {
    return {
      store: null,
      notice: `SmartScore dropped from ${before} to ${overall} since last visit. Review the dashboard or run a fresh drift snapshot.`,
    };
  }
  if (overall >= before) return fresh;
  return { store: null, notice: null };
}
