// What the Boot Time screen reads of the boot report.

export interface BootEvent {
  timestamp: string;
  bootTimeMs: number;
  mainPathMs: number;
  postBootMs: number;
}

export interface BootDegradation {
  timestamp: string;
  category: string;
  name: string;
  impactMs: number;
}

export interface BootReport {
  events: BootEvent[];
  degradations: BootDegradation[];
  averageMs: number;
  lastMs: number;
}

/** "-", "N ms", "S.s s", or whole minutes and seconds from one minute on. */
export function formatBootDuration(ms: number): string {
  if (!(ms > 0)) return "-";
  if (ms < 1_000) return `${ms} ms`;
  if (ms < 60_000) return `${(ms / 1_000).toFixed(1)} s`;
  const seconds = Math.round(ms / 1_000);
  return `${Math.floor(seconds / 60)}m ${seconds % 60}s`;
}

export interface Contributor {
  name: string;
  category: string;
  totalMs: number;
  count: number;
  peakMs: number;
}

export const CONTRIBUTORS_SHOWN = 12;
export const BARS_SHOWN = 30;

/** Degradations grouped by category and name, largest total first, the first twelve. */
export function topContributors(degradations: readonly BootDegradation[]): Contributor[] {
  const groups = new Map<string, Contributor>();
  for (const d of degradations) {
    const key = `${d.category}: ${d.name}`;
    const group = groups.get(key) ?? { name: d.name, category: d.category, totalMs: 0, count: 0, peakMs: 0 };
    group.totalMs += d.impactMs;
    group.count += 1;
    group.peakMs = Math.max(group.peakMs, d.impactMs);
    groups.set(key, group);
  }
  return [...groups.values()].sort((a, b) => b.totalMs - a.totalMs).slice(0, CONTRIBUTORS_SHOWN);
}

export const slowestBoot = (events: readonly BootEvent[]) => Math.max(1, ...events.map((e) => e.bootTimeMs));

/** The two segment widths of each of the first thirty boots, in percent of the slowest boot. */
export function bootBars(events: readonly BootEvent[]): Array<{ event: BootEvent; mainPct: number; restPct: number }> {
  const slowest = slowestBoot(events);
  return events.slice(0, BARS_SHOWN).map((event) => ({
    event,
    mainPct: (event.mainPathMs / slowest) * 100,
    restPct: ((event.bootTimeMs - event.mainPathMs) / slowest) * 100,
  }));
}

export function categoryTone(category: string): "risky" | "warn" | "muted" {
  return category === "Driver" ? "risky" : category === "Service" ? "warn" : "muted";
}
