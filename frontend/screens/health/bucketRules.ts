// What the Health screen's summary panels count of the lists other screens show.

const DAY_MS = 86_400_000;

/** True when the text parses as a date more than `days` days before `now`; an unparsable text never counts. */
export function olderThanDays(text: unknown, days: number, now: number): boolean {
  if (typeof text !== "string" || text === "") return false;
  const time = Date.parse(text);
  if (!Number.isFinite(time)) return false;
  return now - time > days * DAY_MS;
}

const asList = (data: unknown): unknown[] | null => (Array.isArray(data) ? data : null);
const field = (item: unknown, name: string): unknown =>
  typeof item === "object" && item !== null ? (item as Record<string, unknown>)[name] : undefined;

export type ResolveArea = "startup" | "app-updater" | "drivers" | "bloatware" | "browser-ext" | "uninstaller";

export interface ResolveAreaRow {
  page: ResolveArea;
  /** The page data cache key of the list counted. */
  cacheKey: string;
  label: string;
  icon: string;
  zeroText: string;
  count: (data: unknown, now: number) => number | undefined;
}

function counter(predicate: (item: unknown, now: number) => boolean) {
  return (data: unknown, now: number) => {
    const list = asList(data);
    return list === null ? undefined : list.filter((item) => predicate(item, now)).length;
  };
}

export const RESOLVE_AREAS: readonly ResolveAreaRow[] = [
  {
    page: "startup",
    cacheKey: "page:startup",
    label: "Startup apps to review",
    icon: "🚀",
    zeroText: "all startup entries look fine",
    count: counter((e) => field(e, "enabled") === true && field(e, "risk") !== "low"),
  },
  {
    page: "app-updater",
    cacheKey: "page:app-updater",
    label: "App updates available",
    icon: "🔄",
    zeroText: "everything is up to date",
    count: counter(() => true),
  },
  {
    page: "drivers",
    cacheKey: "page:drivers",
    label: "Drivers older than 2 years",
    icon: "🔌",
    zeroText: "no obviously stale drivers",
    count: counter((d, now) => olderThanDays(field(d, "date"), 730, now)),
  },
  {
    page: "bloatware",
    cacheKey: "page:bloatware",
    label: "Pre-installed apps detected",
    icon: "📦",
    zeroText: "no removable bloatware",
    count: counter((b) => field(b, "installed") === true),
  },
  {
    page: "browser-ext",
    cacheKey: "page:browser-ext",
    label: "High-risk browser extensions",
    icon: "🧩",
    zeroText: "no high-risk extensions",
    count: counter((x) => field(x, "risk") === "high"),
  },
  {
    page: "uninstaller",
    cacheKey: "page:app-usage",
    label: "Apps unused 6+ months",
    icon: "💤",
    zeroText: "no obviously stale apps",
    count: counter((u, now) => olderThanDays(field(u, "lastLaunched"), 180, now)),
  },
];

export const PRIVACY_CACHE_KEY = "page:privacy-toggles";

/** Hardened toggles and all toggles, or null while the list has no data. */
export function privacyCounts(data: unknown): { hardened: number; total: number } | null {
  const list = asList(data);
  if (list === null) return null;
  return { hardened: list.filter((t) => field(t, "hardened") === true).length, total: list.length };
}

/** One list's state as the resolve rows read it. */
export interface ListState {
  data: unknown;
  loading: boolean;
  error: string | null;
}

export interface ResolveRowState {
  area: ResolveAreaRow;
  count: number | undefined;
  loading: boolean;
  failed: boolean;
}

export function resolveRows(states: readonly ListState[], now: number): ResolveRowState[] {
  return RESOLVE_AREAS.map((area, i) => {
    const state = states[i]!;
    const hasData = state.data !== null && state.data !== undefined;
    return {
      area,
      count: hasData ? area.count(state.data, now) : undefined,
      loading: state.loading,
      failed: state.error !== null && !hasData,
    };
  });
}

export interface ResolveSummary {
  hasData: boolean;
  checking: boolean;
  total: number;
  /** The areas that take part (a count above 0), in table order. */
  areas: ResolveAreaRow[];
}

export function resolveSummary(rows: readonly ResolveRowState[]): ResolveSummary {
  const taking = rows.filter((r) => (r.count ?? 0) > 0);
  return {
    hasData: rows.some((r) => r.count !== undefined),
    checking: rows.some((r) => r.loading),
    total: taking.reduce((sum, r) => sum + (r.count ?? 0), 0),
    areas: taking.map((r) => r.area),
  };
}

const plural = (n: number, word: string) => `${word}${n === 1 ? "" : "s"}`;

/** The summary line's text (without the button). */
export function resolveSummaryText(summary: ResolveSummary): { total: string | null; rest: string } {
  if (!summary.hasData) return { total: null, rest: "checking…" };
  if (summary.total > 0) {
    const areas = summary.areas.length;
    return {
      total: `${summary.total}${summary.checking ? "+" : ""}`,
      rest: ` ${plural(summary.total, "issue")} across ${areas} ${plural(areas, "area")}${summary.checking ? " - still checking" : ""}`,
    };
  }
  return { total: null, rest: summary.checking ? "checking…" : "All clear - nothing to resolve." };
}

/** The row's state text and tone. */
export function resolveRowView(row: ResolveRowState): { text: string; tone: "muted" | "ok" | "warn"; error: boolean; isCount: boolean } {
  if (row.loading) return { text: "checking…", tone: "muted", error: false, isCount: false };
  if (row.failed) return { text: "couldn't check", tone: "muted", error: true, isCount: false };
  if (row.count === undefined) return { text: "-", tone: "muted", error: false, isCount: false };
  if (row.count === 0) return { text: row.area.zeroText, tone: "ok", error: false, isCount: false };
  return { text: String(row.count), tone: "warn", error: false, isCount: true };
}
