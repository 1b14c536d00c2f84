import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import { pushToast } from "../../components/toasts";

export type StartupRisk = "low" | "medium" | "high";

export interface StartupEntry {
  id: string;
  name: string;
  publisher?: string | null;
  command?: string | null;
  source: string;
  sourceDetail: string;
  enabled: boolean;
  risk: StartupRisk | string;
  note?: string | null;
}

export interface StartupToggleResult {
  id: string;
  ok: boolean;
  enabled: boolean;
  message: string;
}

export interface BrokenLoginItem {
  id: string;
  name: string;
  source: string;
  sourceDetail: string;
  command: string;
  resolvedTarget?: string | null;
  reason: string;
  icon: string;
  removable: boolean;
}

export interface LoginItemRemoval {
  id: string;
  ok?: boolean;
  error?: string | null;
  note?: string | null;
}

export interface LoginItemRemovalReport {
  removed: LoginItemRemoval[];
  failed: LoginItemRemoval[];
}

export type StartupFilter = "all" | "enabled" | "disabled";

export interface StartupGroup {
  source: string;
  entries: StartupEntry[];
}

/** The groups the Active tab shows, by source in locale order, entries in the back-end's order. */
export function visibleStartupGroups(
  entries: readonly StartupEntry[],
  search: string,
  filter: StartupFilter,
  showSystem: boolean,
): StartupGroup[] {
  const needle = search.trim().toLowerCase();
  const kept = entries.filter((e) => {
    if (filter === "enabled" && !e.enabled) return false;
    if (filter === "disabled" && e.enabled) return false;
    if (!showSystem && e.risk === "high") return false;
    if (needle === "") return true;
    return [e.name, e.publisher ?? "", e.command ?? "", e.source].some((text) =>
      text.toLowerCase().includes(needle),
    );
  });
  const bySource = new Map<string, StartupEntry[]>();
  for (const entry of kept) {
    const group = bySource.get(entry.source);
    if (group) group.push(entry);
    else bySource.set(entry.source, [entry]);
  }
  return [...bySource.entries()]
    .sort(([a], [b]) => a.localeCompare(b))
    .map(([source, list]) => ({ source, entries: list }));
}

/** The filter buttons' labels, counted over the whole list, system items included. */
export function startupFilterLabels(entries: readonly StartupEntry[]): Record<StartupFilter, string> {
  const on = entries.filter((e) => e.enabled).length;
  return {
    all: `All (${entries.length})`,
    enabled: `Enabled (${on})`,
    disabled: `Disabled (${entries.length - on})`,
  };
}

/** The title of the toggle confirmation. */
export function startupActionTitle(entry: StartupEntry, enable: boolean): string {
  const verb = enable ? "Enable" : "Disable";
  if (entry.id.startsWith("reg::")) return `${verb} registry value: ${entry.sourceDetail}\\${entry.name}`;
  if (entry.id.startsWith("file::")) {
    return `${verb} startup shortcut: ${entry.name}\n(${enable ? "restored to" : "moved out of"} startup folder)`;
  }
  if (entry.id.startsWith("task::")) return `${verb} scheduled task: ${entry.name}`;
  if (entry.id.startsWith("svc::")) {
    return enable
      ? `Restore service ${entry.name} to original auto-start mode`
      : `Set service ${entry.name} to Manual (was Automatic)`;
  }
  return `${verb} ${entry.name}`;
}

export const HIGH_RISK_MESSAGE =
  "⚠️ This is a HIGH-RISK item (often a Windows system component). Disabling it may break system functionality.";

/** What the toggle confirmation asks; the high-risk warning only when disabling a "high" entry. */
export function startupConfirmOptions(entry: StartupEntry, enable: boolean) {
  const title = startupActionTitle(entry, enable);
  if (!enable && entry.risk === "high") {
    return { title, message: HIGH_RISK_MESSAGE, confirmLabel: "Disable", destructive: true };
  }
  return {
    title,
    message: enable ? "Enable this startup entry?" : "Disable this startup entry?",
    confirmLabel: enable ? "Enable" : "Disable",
    destructive: false,
  };
}

function plural(count: number, word: string): string {
  return `${count} ${word}${count === 1 ? "" : "s"}`;
}

/** The ids that may be removed. */
export function removableIds(items: readonly BrokenLoginItem[]): string[] {
  return items.filter((i) => i.removable).map((i) => i.id);
}

/** The selection kept when the list changes: only ids still listed, in the order of selecting. */
export function keepListedSelection(selection: readonly string[], items: readonly BrokenLoginItem[]): string[] {
  const listed = new Set(items.map((i) => i.id));
  return selection.filter((id) => listed.has(id));
}

/** A click on a removable row toggles its id; other rows change nothing. */
export function toggleSelected(selection: readonly string[], item: BrokenLoginItem): string[] {
  if (!item.removable) return [...selection];
  return selection.includes(item.id) ? selection.filter((id) => id !== item.id) : [...selection, item.id];
}

export interface HeadCheckbox {
  checked: boolean;
  disabled: boolean;
}

export function headCheckbox(selection: readonly string[], items: readonly BrokenLoginItem[]): HeadCheckbox {
  const removable = removableIds(items).length;
  return { checked: removable > 0 && selection.length === removable, disabled: removable === 0 };
}

/** The head checkbox's click: clears a full selection, else selects every removable id. */
export function clickHeadCheckbox(selection: readonly string[], items: readonly BrokenLoginItem[]): string[] {
  return headCheckbox(selection, items).checked ? [] : removableIds(items);
}

export function brokenSectionTitle(items: readonly BrokenLoginItem[]): string {
  return plural(items.length, "broken item");
}

export function brokenSectionSubtitle(items: readonly BrokenLoginItem[]): string {
  const removable = removableIds(items).length;
  if (removable === items.length) return `${removable} can be removed`;
  return `${removable} of ${items.length} can be removed (HKLM entries are read-only here)`;
}

export function removeConfirmTitle(count: number): string {
  return `Remove ${plural(count, "broken login item")}?`;
}

export const REMOVE_CONFIRM_MESSAGE =
  "Registry entries are backed up to a .reg file before deletion. Startup-folder shortcuts go to the Recycle Bin. HKLM entries are not affected.";

/** The toast after a removal: success without failures, else an error naming the first failure. */
export function removalToast(report: LoginItemRemovalReport): { text: string; error: boolean } {
  const removed = report.removed.length;
  if (report.failed.length === 0) return { text: `Removed ${plural(removed, "login item")}.`, error: false };
  const first = report.failed[0]?.error || "see Activity log for details";
  return { text: `Removed ${removed}, ${report.failed.length} failed: ${first}`, error: true };
}

/** Shows the path in Explorer; a refusal is logged and toasted. */
export async function revealInExplorer(path: string): Promise<void> {
  try {
    await api.revealPath(path);
  } catch (error) {
    console.error("reveal_path failed:", error);
    pushToast(`Couldn't open Explorer: ${errorText(error)}`, "error");
  }
}
