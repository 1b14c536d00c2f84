// The rules of the installed-apps table: last-used texts, the filters, the sort, the
// category chips, the head checkbox and the order of a bulk uninstall.

export type AppCategory = "app" | "runtime" | "driver" | "component";

/** One program as `list_installed_apps` lists it. */
export interface InstalledApp {
  id: string;
  name: string;
  publisher?: string | null;
  version?: string | null;
  installDate?: string | null;
  installLocation?: string | null;
  iconPath?: string | null;
  estimatedSizeKb?: number | null;
  uninstallString?: string | null;
  quietUninstallString?: string | null;
  quietUninstallSynthetic?: boolean;
  source?: string;
  urlInfoAbout?: string | null;
  lastUsedUnix?: number | null;
  category?: AppCategory | string | null;
}

/** The answer of `uninstall_app`. */
export interface UninstallResult {
  launched: boolean;
  error?: string | null;
}

export const LAST_USED_OPTIONS: ReadonlyArray<{ value: number; label: string }> = [
  { value: 0, label: "Last used: any" },
  { value: 30, label: "Unused 30+ days" },
  { value: 60, label: "Unused 60+ days" },
  { value: 90, label: "Unused 90+ days" },
  { value: 180, label: "Unused 6+ months" },
  { value: 365, label: "Unused 1+ year" },
];

export const CATEGORY_CHIPS: ReadonlyArray<{ id: AppCategory; label: string; icon: string }> = [
  { id: "app", label: "Apps", icon: "📦" },
  { id: "runtime", label: "Runtimes", icon: "⚙️" },
  { id: "driver", label: "Drivers", icon: "🔌" },
  { id: "component", label: "Components", icon: "🧩" },
];

const DAY_SECONDS = 86_400;
const DAY_MS = DAY_SECONDS * 1000;

export type LastUsedTone = "muted" | "warn" | "risky";

export interface LastUsedInfo {
  daysAgo: number;
  tone: LastUsedTone;
  label: string;
}

/** How long ago the app was last launched, or null when nothing is known. */
export function lastUsedInfo(app: Pick<InstalledApp, "lastUsedUnix">, nowMs: number = Date.now()): LastUsedInfo | null {
  const last = app.lastUsedUnix;
  if (typeof last !== "number" || !Number.isFinite(last) || last <= 0) return null;
  const daysAgo = Math.max(0, Math.floor((nowMs / 1000 - last) / DAY_SECONDS));
  const tone: LastUsedTone = daysAgo > 365 ? "risky" : daysAgo > 180 ? "warn" : "muted";
  let label: string;
  if (daysAgo < 1) label = "today";
  else if (daysAgo < 60) label = `${daysAgo}d ago`;
  else if (daysAgo < 365) label = `${Math.round(daysAgo / 30)}mo ago`;
  else label = `${(daysAgo / 365).toFixed(1)}y ago`;
  return { daysAgo, tone, label };
}

const EIGHT_DIGITS = /^\d{8}$/;

/** YYYYMMDD shown as YYYY-MM-DD; other texts unchanged; none as "-". */
export function formatInstallDate(date: string | null | undefined): string {
  if (date === null || date === undefined || date === "") return "-";
  if (!EIGHT_DIGITS.test(date)) return date;
  return `${date.slice(0, 4)}-${date.slice(4, 6)}-${date.slice(6, 8)}`;
}

/** The local midnight of an eight-digit date that names a real calendar day, else null. */
function installDayMs(date: string | null | undefined): number | null {
  if (typeof date !== "string" || !EIGHT_DIGITS.test(date)) return null;
  const year = Number(date.slice(0, 4));
  const month = Number(date.slice(4, 6));
  const day = Number(date.slice(6, 8));
  const parsed = new Date(year, month - 1, day);
  if (parsed.getFullYear() !== year || parsed.getMonth() !== month - 1 || parsed.getDate() !== day) return null;
  return parsed.getTime();
}

/** A missing or unknown category counts as an app. */
export function appCategory(app: Pick<InstalledApp, "category">): AppCategory {
  const found = CATEGORY_CHIPS.find((c) => c.id === app.category);
  return found ? found.id : "app";
}

/** The last-used threshold: unused for at least `days`, judged by the install date when no launch is known. */
export function passesThreshold(app: InstalledApp, days: number, nowMs: number = Date.now()): boolean {
  if (days <= 0) return true;
  const info = lastUsedInfo(app, nowMs);
  if (info !== null) return info.daysAgo >= days;
  const installed = installDayMs(app.installDate);
  return installed !== null && nowMs - installed >= days * DAY_MS;
}

export type SortKey = "name" | "size" | "date" | "lastUsed";
export type SortDir = "asc" | "desc";

export interface SortState {
  key: SortKey;
  dir: SortDir;
}

export const DEFAULT_SORT: SortState = { key: "size", dir: "desc" };

/** A click on a sortable head: the active one flips, another starts ascending for name, descending otherwise. */
export function nextSort(current: SortState, key: SortKey): SortState {
  if (current.key === key) return { key, dir: current.dir === "asc" ? "desc" : "asc" };
  return { key, dir: key === "name" ? "asc" : "desc" };
}

function compareBy(key: SortKey, a: InstalledApp, b: InstalledApp): number {
  switch (key) {
    case "name":
      return a.name.localeCompare(b.name);
    case "size":
      return (a.estimatedSizeKb ?? 0) - (b.estimatedSizeKb ?? 0);
    case "date":
      return (a.installDate ?? "").localeCompare(b.installDate ?? "");
    case "lastUsed":
      return (a.lastUsedUnix ?? 0) - (b.lastUsedUnix ?? 0);
  }
}

/** A sorted copy; equal rows keep the back-end's order in both directions. */
export function sortApps(apps: readonly InstalledApp[], sort: SortState): InstalledApp[] {
  const sign = sort.dir === "asc" ? 1 : -1;
  return [...apps].sort((a, b) => sign * compareBy(sort.key, a, b) || 0);
}

export interface AppFilters {
  chips: ReadonlySet<AppCategory>;
  search: string;
  thresholdDays: number;
}

/** The rows shown: category chips, then the search, then the last-used threshold. */
export function filterApps(apps: readonly InstalledApp[], filters: AppFilters, nowMs: number = Date.now()): InstalledApp[] {
  const needle = filters.search.trim().toLowerCase();
  return apps.filter(
    (app) =>
      filters.chips.has(appCategory(app)) &&
      (needle === "" ||
        app.name.toLowerCase().includes(needle) ||
        (app.publisher ?? "").toLowerCase().includes(needle)) &&
      passesThreshold(app, filters.thresholdDays, nowMs),
  );
}

/** The number of apps of each category in the whole list. */
export function categoryCounts(apps: readonly InstalledApp[]): Record<AppCategory, number> {
  const counts: Record<AppCategory, number> = { app: 0, runtime: 0, driver: 0, component: 0 };
  for (const app of apps) counts[appCategory(app)] += 1;
  return counts;
}

export function chipTooltip(label: string, on: boolean, count: number): string {
  return `${on ? "Hide" : "Show"} ${label.toLowerCase()} (${count})`;
}

/** The chips after a click; the last chip that is on stays on (the same set comes back). */
export function toggleChip(chips: ReadonlySet<AppCategory>, id: AppCategory): ReadonlySet<AppCategory> {
  if (chips.has(id)) {
    if (chips.size === 1) return chips;
    const next = new Set(chips);
    next.delete(id);
    return next;
  }
  return new Set([...chips, id]);
}

export type HeadCheck = "none" | "mixed" | "all";

/** The head checkbox: by count of selected ids against the visible rows. */
export function headCheckState(selectedCount: number, visibleCount: number): HeadCheck {
  if (visibleCount > 0 && selectedCount === visibleCount) return "all";
  if (selectedCount > 0 && selectedCount < visibleCount) return "mixed";
  return "none";
}

/** A click on the head checkbox: clear when the counts match, else exactly the visible rows. */
export function headCheckClick(selected: ReadonlySet<string>, visible: readonly InstalledApp[]): Set<string> {
  if (selected.size === visible.length) return new Set();
  return new Set(visible.map((a) => a.id));
}

/** The selected apps in the back-end's order, hidden ones included. */
export function bulkTargets(apps: readonly InstalledApp[], selected: ReadonlySet<string>): InstalledApp[] {
  return apps.filter((a) => selected.has(a.id));
}

/** A quiet run wherever a quiet command exists, from the vendor or synthesised. */
export function bulkRunsQuiet(app: InstalledApp): boolean {
  return typeof app.quietUninstallString === "string" && app.quietUninstallString !== "";
}

/**
 * The vendor address as a link target, only for http and https: the value is registry
 * text that any program can write, and a script address would run inside the page.
 */
export function vendorLink(url: string | null | undefined): string | null {
  if (typeof url !== "string") return null;
  const text = url.trim();
  let parsed: URL;
  try {
    parsed = new URL(text);
  } catch {
    return null;
  }
  return parsed.protocol === "http:" || parsed.protocol === "https:" ? parsed.href : null;
}

/** The size column: kibibytes as bytes through formatBytes, "-" for none or 0. */
export function sizeBytes(app: Pick<InstalledApp, "estimatedSizeKb">): number | null {
  const kb = app.estimatedSizeKb;
  return typeof kb === "number" && kb > 0 ? kb * 1024 : null;
}
