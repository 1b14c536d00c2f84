// The Driver Store's and the driver updates' rules: ages, superseded packages, filters.
import { groupInOrder } from "../../lib/groupInOrder";

/** A Driver Store package as `list_drivers` lists it. */
export interface DriverEntry {
  publishedName: string;
  originalName: string;
  provider: string;
  class: string;
  date: string;
  version: string;
  sizeBytes: number;
}

export interface DriverUpdate {
  title: string;
  driverClass: string;
  category: string;
  provider?: string | null;
  model?: string | null;
  driverDate?: string | null;
  hardwareId?: string | null;
  severity?: string | null;
  kbIds?: string[] | null;
  supportUrl?: string | null;
  source?: "wua" | "stale" | string | null;
}

export interface DriverUpdatesReport {
  entries: DriverUpdate[];
  byCategory: Array<{ category: string; count: number }>;
  error: string | null;
}

export interface DriverRemoval {
  publishedName?: string;
  ok: boolean;
  message: string;
}

const DAY_MS = 86_400_000;

/** A row's muted line: provider, class, version and date, the empty ones left out. */
export function driverMetaText(d: DriverEntry): string {
  return [d.provider, d.class, d.version ? `v${d.version}` : "", d.date].filter((part) => part).join(" • ");
}

/** A row's name and, when it says something more, the published name in brackets. */
export function driverNameParts(d: DriverEntry): { name: string; published: string | null } {
  const name = d.originalName || d.publishedName;
  return { name, published: name.toLowerCase() === d.publishedName.toLowerCase() ? null : d.publishedName };
}

/** Whole days since the date, or null when the text is empty or does not parse. */
export function ageInDays(date: string | null | undefined, now: number): number | null {
  if (!date) return null;
  const time = Date.parse(date);
  if (!Number.isFinite(time)) return null;
  return Math.floor((now - time) / DAY_MS);
}

const groupName = (d: DriverEntry) => (d.originalName || d.publishedName).toLowerCase();

/** Published names of the packages that a younger package of the same driver replaces. */
export function supersededSet(drivers: readonly DriverEntry[], now: number): Set<string> {
  const groups = new Map<string, DriverEntry[]>();
  for (const d of drivers) {
    const key = groupName(d);
    groups.set(key, [...(groups.get(key) ?? []), d]);
  }
  const out = new Set<string>();
  for (const group of groups.values()) {
    if (group.length < 2) continue;
    const ranked = [...group].sort((a, b) => {
      const aa = ageInDays(a.date, now);
      const ab = ageInDays(b.date, now);
      if (aa !== ab) {
        if (aa === null) return 1;
        if (ab === null) return -1;
        return aa - ab;
      }
      return b.version.localeCompare(a.version);
    });
    for (const d of ranked.slice(1)) out.add(d.publishedName);
  }
  return out;
}

export const classLabel = (d: DriverEntry) => d.class || "Other";

export interface StoreFilter {
  text: string;
  cls: string;
  olderThanYear: boolean;
  supersededOnly: boolean;
}

export function filterDrivers(
  drivers: readonly DriverEntry[],
  filter: StoreFilter,
  superseded: ReadonlySet<string>,
  now: number,
): DriverEntry[] {
  const needle = filter.text.toLowerCase();
  return drivers.filter((d) => {
    if (
      needle !== "" &&
      ![d.publishedName, d.originalName, d.provider, d.class].some((f) => (f ?? "").toLowerCase().includes(needle))
    ) {
      return false;
    }
    if (filter.cls !== "all" && classLabel(d) !== filter.cls) return false;
    if (filter.olderThanYear && (ageInDays(d.date, now) ?? 0) < 365) return false;
    if (filter.supersededOnly && !superseded.has(d.publishedName)) return false;
    return true;
  });
}

/** "all" and the distinct classes, an empty class as "Other", in character-code order. */
export function classChoices(drivers: readonly DriverEntry[]): string[] {
  const distinct = [...new Set(drivers.map(classLabel))].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  return ["all", ...distinct];
}

/** The age pill of a package with a known age: its text and tone. */
export function agePill(days: number): [string, "risky" | "warn" | "safe"] {
  const text = days < 365 ? `${days}d` : `${(days / 365).toFixed(1)}y`;
  return [text, days > 730 ? "risky" : days > 365 ? "warn" : "safe"];
}

export const CATEGORY_ICONS: Record<string, string> = {
  Audio: "🔊",
  Connectivity: "📶",
  Display: "🖥️",
  Storage: "💾",
  Input: "⌨️",
  Printer: "🖨️",
  Other: "🔧",
};

export const categoryIcon = (category: string) => CATEGORY_ICONS[category] ?? "🔧";

/** An entry without a source counts as Windows Update. */
export const updateSource = (u: DriverUpdate) => (u.source === "stale" ? "stale" : "wua");

export type SourceFilter = "all" | "wua" | "stale";

export function filterUpdates(entries: readonly DriverUpdate[], source: SourceFilter, category: string): DriverUpdate[] {
  return entries.filter(
    (u) => (source === "all" || updateSource(u) === source) && (category === "all" || u.category === category),
  );
}

/** Shown entries grouped by category in the order the categories first occur. */
export function groupUpdates(entries: readonly DriverUpdate[]): Array<{ category: string; entries: DriverUpdate[] }> {
  return groupInOrder(entries, (u) => u.category).map(({ key, items }) => ({ category: key, entries: items }));
}

export function severityTone(severity: string): "risky" | "warn" | "muted" {
  const s = severity.toLowerCase();
  return s === "critical" ? "risky" : s === "important" ? "warn" : "muted";
}

export const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;
