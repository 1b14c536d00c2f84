import type { DeleteRequest, DeleteResult, ScanItem, ScanResult } from "../../bridge/types";
import { formatAge, formatBytes } from "../../lib/format";

/** The rows of an expanded group; the rest is announced in one line. */
export const GROUP_ROW_LIMIT = 200;

export interface ResultGroup {
  key: string;
  label: string;
  icon: string;
  items: ScanItem[];
  total: number;
}

/** The result's items by group text, largest group first; equal totals keep first appearance. */
export function groupResult(items: readonly ScanItem[]): ResultGroup[] {
  const groups = new Map<string, ResultGroup>();
  for (const item of items) {
    const key = item.group ? item.group : "Other";
    let group = groups.get(key);
    if (!group) {
      group = { key, label: key, icon: item.group_icon || "📁", items: [], total: 0 };
      groups.set(key, group);
    }
    group.items.push(item);
    group.total += item.size || 0;
  }
  // Array sort is stable, so equal totals stay in the order of first appearance.
  return [...groups.values()].sort((a, b) => b.total - a.total);
}

/** Registry, device and firewall modules report no sizes: their results hide them. */
export function isSizeless(result: ScanResult): boolean {
  return result.items.length > 0 && result.total_size === 0;
}

export type GroupTick = "all" | "some" | "none";

export function groupTick(group: ResultGroup, selected: ReadonlySet<string>): GroupTick {
  const count = group.items.filter((item) => selected.has(item.id)).length;
  if (count === 0) return "none";
  return count === group.items.length ? "all" : "some";
}

/** A click on the group's box: a fully ticked group is cleared, any other one ticked whole. */
export function toggleGroup(group: ResultGroup, selected: ReadonlySet<string>): Set<string> {
  const next = new Set(selected);
  const clear = groupTick(group, selected) === "all";
  for (const item of group.items) {
    if (clear) next.delete(item.id);
    else next.add(item.id);
  }
  return next;
}

const plural = (count: number, one: string, many: string) => (count === 1 ? one : many);

export interface CleanPlan {
  requests: DeleteRequest[];
  files: number;
  registry: number;
  devices: number;
  firewall: number;
}

/** The selected items, in result order, as removal requests, counted by kind. */
export function planClean(result: ScanResult, selected: ReadonlySet<string>): CleanPlan {
  const plan: CleanPlan = { requests: [], files: 0, registry: 0, devices: 0, firewall: 0 };
  for (const item of result.items) {
    if (!selected.has(item.id)) continue;
    plan.requests.push({ path: item.path, kind: item.kind, valueName: item.value_name });
    if (item.kind === "registry-key" || item.kind === "registry-value") plan.registry += 1;
    else if (item.kind === "pnp-device") plan.devices += 1;
    else if (item.kind === "firewall-rule") plan.firewall += 1;
    else plan.files += 1;
  }
  return plan;
}

/** "3 files → Recycle Bin", "1 registry entry (backed up)" and so on, for counts above 0. */
export function summaryParts(plan: CleanPlan): string[] {
  const parts: string[] = [];
  if (plan.files > 0) parts.push(`${plan.files}${plural(plan.files, " file", " files")} → Recycle Bin`);
  if (plan.registry > 0) {
    parts.push(`${plan.registry} registry entr${plural(plan.registry, "y", "ies")} (backed up)`);
  }
  if (plan.devices > 0) parts.push(`${plan.devices}${plural(plan.devices, " device", " devices")} (UAC)`);
  if (plan.firewall > 0) {
    parts.push(`${plan.firewall}${plural(plan.firewall, " firewall rule", " firewall rules")} (admin)`);
  }
  return parts;
}

export interface CleanConfirmation {
  title: string;
  message: string;
  confirmLabel: string;
}

export function cleanConfirmation(moduleName: string, plan: CleanPlan): CleanConfirmation {
  const count = plan.requests.length;
  return {
    title: `Clean ${count}${plural(count, " item", " items")}?`,
    message: `${moduleName}: ${summaryParts(plan).join(" · ")}.`,
    confirmLabel: `Clean ${count}`,
  };
}

export interface CleanOutcome {
  text: string;
  kind: "success" | "error";
  freed: number;
}

/** The one toast after a clean, counting the removals that worked against all answers. */
export function cleanOutcome(plan: CleanPlan, answers: readonly DeleteResult[]): CleanOutcome {
  const ok = answers.filter((answer) => answer.ok);
  const freed = ok.reduce((sum, answer) => sum + (answer.bytes || 0), 0);
  const counted = `${ok.length}/${answers.length}`;
  let text: string;
  if (plan.devices > 0) {
    text = `${counted} processed · ${plan.devices}${plural(plan.devices, " device", " devices")} removed (UAC)`;
  } else if (plan.registry > 0) {
    text = `${counted} cleaned · ${plan.files} files → Recycle Bin · ${plan.registry} registry entries (backed up)`;
  } else {
    text = `Moved ${counted} items (${formatBytes(freed)}) to Recycle Bin`;
  }
  return { text, kind: ok.length === answers.length ? "success" : "error", freed };
}

export interface ItemRow {
  /** The kind's tag before the name: "REG", "DEV" or "FW"; none for files. */
  tag: string | null;
  name: string | null;
  pathLine: string;
  extra: string | null;
  size: string;
  age: string;
}

function metaText(item: ScanItem, key: string): string | null {
  const value = item.meta?.[key];
  if (value === undefined || value === null || value === "") return null;
  return String(value);
}

function itemName(item: ScanItem): string | null {
  return (
    metaText(item, "displayName") ??
    metaText(item, "appName") ??
    (item.value_name ? item.value_name : null) ??
    metaText(item, "valueName")
  );
}

function missingTarget(item: ScanItem): string | null {
  const target = metaText(item, "target") ?? metaText(item, "command");
  return target === null ? null : `missing → ${target}`;
}

/** What one item row shows, by the item's kind. */
export function itemRow(item: ScanItem, sizeless: boolean, now: number = Date.now()): ItemRow {
  switch (item.kind) {
    case "registry-key":
    case "registry-value":
      return {
        tag: "REG",
        name: itemName(item),
        pathLine: item.value_name ? `${item.path}\\${item.value_name}` : item.path,
        extra: missingTarget(item),
        size: "-",
        age: "broken",
      };
    case "pnp-device": {
      const days = Number(item.meta?.ageDays);
      return {
        tag: "DEV",
        name: itemName(item),
        pathLine: item.path,
        extra: metaText(item, "reason") ?? metaText(item, "status"),
        size: "-",
        age: Number.isFinite(days) && days !== 0 ? `${days}d ago` : "-",
      };
    }
    case "firewall-rule":
      return {
        tag: "FW",
        name: itemName(item),
        pathLine: item.path,
        extra: missingTarget(item),
        size: "-",
        age: "dead",
      };
    default:
      return {
        tag: null,
        name: null,
        pathLine: item.path,
        extra: null,
        size: sizeless ? "" : formatBytes(item.size || 0),
        age: formatAge(item.last_modified ?? item.last_accessed, now),
      };
  }
}
