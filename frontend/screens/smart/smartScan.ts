// What Smart Scan decides without drawing: which modules a sweep covers, the status of
// a module row, the texts of the hero, and when and how a clean asks first.
import type { DeleteRequest, Manifest, ScanResult } from "../../bridge/types";
import type { ConfirmOptions } from "../../components/confirm";
import { formatBytes, formatCount } from "../../lib/format";
import { loadPreferences } from "../../state/preferences";

/** Per module id: items, bytes and duration of its latest progress event past "started". */
export interface ModuleStats {
  items: number;
  bytes: number;
  durationMs: number;
}

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);
const countOf = (n: number, one: string, many: string) => `${formatCount(n)}${plural(n, one, many)}`;

/**
 * The modules a sweep scans, in catalogue order: those of safety "safe", and those of
 * safety "review" too when the stored depth is exactly "safe-review". User modules
 * count like built-in ones.
 */
export function eligibleModules(modules: readonly Manifest[]): Manifest[] {
  const wide = loadPreferences().smartScanDepth === "safe-review";
  return modules.filter((m) => m.safety === "safe" || (wide && m.safety === "review"));
}

/** The status text of one module row; the first rule that holds decides. */
export function moduleStatus(
  progress: number | undefined,
  stats: ModuleStats | undefined,
  sweeping: boolean,
): string {
  const p = progress ?? 0;
  if (p >= 1 && stats) return `${formatCount(stats.items)} · ${formatBytes(stats.bytes)}`;
  if (p >= 1) return "done";
  if (p > 0) return "scanning…";
  if (sweeping) return "queued";
  return "ready";
}

export const totalBytes = (results: readonly ScanResult[]) =>
  results.reduce((sum, r) => sum + (r.total_size || 0), 0);
export const totalItems = (results: readonly ScanResult[]) =>
  results.reduce((sum, r) => sum + (Array.isArray(r.items) ? r.items.length : 0), 0);

/** The hero's text under its heading. */
export function heroText(sweeping: boolean, results: readonly ScanResult[]): string {
  if (sweeping) return "Walking each module in turn - your system is responsive throughout.";
  if (results.length > 0) {
    return (
      `Found ${formatCount(totalItems(results))} items across ${results.length}` +
      `${plural(results.length, " module", " modules")}. Review, then Clean all - every delete ` +
      "is logged and reversible from the audit log."
    );
  }
  return (
    "We'll inspect system junk, app caches, browser data, and old large files. Nothing is " +
    "deleted automatically - you confirm every clean."
  );
}

/** The summary row's figures: "1,234 items · 5.00 MB". */
export function summaryStats(result: ScanResult): string {
  const n = Array.isArray(result.items) ? result.items.length : 0;
  return `${countOf(n, " item", " items")} · ${formatBytes(result.total_size || 0)}`;
}

/** One removal request per item, in result order. */
export function deleteRequests(results: readonly ScanResult[]): DeleteRequest[] {
  return results.flatMap((r) =>
    (r.items ?? []).map((item) => ({ path: item.path, kind: item.kind, valueName: item.value_name })),
  );
}

/**
 * Whether a clean asks first. Only an explicit false in the stored record turns the
 * question off (a record without the key keeps the default, on); even then a clean
 * that touches a review-tier module asks, as Settings promises for that tier.
 */
export function mustAsk(reviewResults: readonly ScanResult[]): boolean {
  return loadPreferences().confirmBeforeClean !== false || reviewResults.length > 0;
}

/** The results whose module the catalogue lists with safety "review". */
export function reviewResults(
  results: readonly ScanResult[],
  modules: readonly Manifest[],
): ScanResult[] {
  return results.filter((r) => modules.find((m) => m.id === r.module_id)?.safety === "review");
}

function moveText(count: number, bytes: number): string {
  return `Move ${count}${plural(count, " item", " items")} (${formatBytes(bytes)}) to the Recycle Bin?`;
}

function reviewWarning(review: readonly ScanResult[]): string {
  const n = review.length;
  return (
    `⚠ Includes ${n} Review-tier module${n === 1 ? "" : "s"} (` +
    `${review.map((r) => r.module_name).join(", ")}). These may sign you out of websites or ` +
    "clear browsing convenience data."
  );
}

/** The question of Clean all, or null when it goes ahead without one. */
export function cleanAllQuestion(
  results: readonly ScanResult[],
  modules: readonly Manifest[],
  requestCount: number,
): ConfirmOptions | null {
  const review = reviewResults(results, modules);
  if (!mustAsk(review)) return null;
  const move = moveText(requestCount, totalBytes(results));
  return {
    title: "Clean now?",
    message:
      review.length > 0
        ? `${move}\n\n${reviewWarning(review)}`
        : `${move} You can undo from the audit log.`,
    confirmLabel: "Clean",
    destructive: true,
  };
}

/**
 * The question of one module's Recycle, or null when it goes ahead without one. A
 * review-tier module is asked about with the same warning as Clean all gives it.
 */
export function recycleQuestion(
  result: ScanResult,
  modules: readonly Manifest[],
): ConfirmOptions | null {
  const review = reviewResults([result], modules);
  if (!mustAsk(review)) return null;
  const move = moveText(result.items.length, result.total_size || 0);
  return {
    title: `Recycle ${result.module_name}?`,
    message:
      review.length > 0
        ? `${move}\n\n${reviewWarning(review)}`
        : `${move} You can undo from the audit log.`,
    confirmLabel: "Recycle",
    destructive: true,
  };
}

/** The toast after a clean: "Recycled 3/4 items (1.00 MB)". */
export function recycledToast(
  okCount: number,
  answerCount: number,
  freed: number,
): { text: string; kind: "success" | "error" } {
  return {
    text: `Recycled ${okCount}/${answerCount} items (${formatBytes(freed)})`,
    kind: okCount === answerCount ? "success" : "error",
  };
}
