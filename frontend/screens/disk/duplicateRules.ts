// The duplicate finder's records as the page reads them, and the pure rules over them:
// root identity, the keep rule, the selection totals, the removal targets and the result
// after a removal.

export type KeepMode = "newest" | "oldest" | "first";

export interface DuplicateFile {
  path: string;
  size: number;
  /** Unix seconds, or null when unknown. */
  modified: number | null;
  created: number | null;
  isNetwork: boolean;
  hardLinkPaths: string[];
}

export interface DuplicateGroup {
  groupId: string;
  sizeEach: number;
  redundantBytes: number;
  files: DuplicateFile[];
  anyNetwork: boolean;
}

export interface SkippedRoot {
  root: string;
  reason: string;
}

export interface DuplicateScanResult {
  groups: DuplicateGroup[];
  rootsScanned: string[];
  rootsSkipped: SkippedRoot[];
  filesVisited: number;
  filesHashed: number;
  /** Entries and files that could not be read at some stage: a count. */
  errors: number;
  elapsedMs: number;
  capped: boolean;
  groupCapReached: boolean;
}

export interface DeleteTarget {
  path: string;
  expectedSize: number;
  expectedModified: number | null;
}

export interface RefusedTarget {
  path: string;
  reason: string;
}

export interface DeleteReport {
  deleted: string[];
  refused: RefusedTarget[];
  errors: RefusedTarget[];
  bytesFreed: number;
}

export interface DriveInfo {
  letter: string;
  kind: string;
  label: string;
  totalBytes: number | null;
  freeBytes: number | null;
}

/** Group id → the selected paths of that group. */
export type DuplicateSelection = ReadonlyMap<string, ReadonlySet<string>>;

export const minSizePresets = [
  { label: "1 MB", bytes: 1_048_576 },
  { label: "10 MB", bytes: 10_485_760 },
  { label: "100 MB", bytes: 104_857_600 },
  { label: "1 GB", bytes: 1_073_741_824 },
] as const;

/** The form two roots share when they name the same place: lower case, "\" only, no trailing "\". */
export function normalizeRootPath(path: string): string {
  return path.toLowerCase().replaceAll("/", "\\").replace(/\\+$/, "");
}

export const isNetworkPathText = (text: string) => text.startsWith("\\\\") || text.startsWith("//");

/** A drive root such as "C:" or "C:\": one letter, a colon and at most one backslash. */
export const isDriveRoot = (path: string) => /^[A-Za-z]:\\?$/.test(path);

export function rootIcon(path: string, network: boolean): string {
  if (network) return "🌐";
  return isDriveRoot(path) ? "💿" : "📁";
}

/** The extensions text split at commas, each part trimmed, empty parts dropped. */
export function splitExtensions(text: string): string[] {
  return text
    .split(",")
    .map((part) => part.trim())
    .filter((part) => part !== "");
}

/** The paths the keep rule selects in one group: every local copy but the kept one. */
export function autoSelectDuplicates(group: DuplicateGroup, mode: KeepMode): Set<string> {
  if (group.files.length < 2) return new Set();
  const candidates = group.files.filter((f) => !f.isNetwork);
  if (candidates.length === 0) return new Set();
  let kept = candidates[0]!;
  if (mode === "newest" || mode === "oldest") {
    const time = (f: DuplicateFile) =>
      f.modified ?? (mode === "newest" ? 0 : Number.POSITIVE_INFINITY);
    for (const file of candidates.slice(1)) {
      // Strictly better only: on equal times the earlier candidate stays.
      if (mode === "newest" ? time(file) > time(kept) : time(file) < time(kept)) kept = file;
    }
  }
  return new Set(candidates.filter((f) => f !== kept).map((f) => f.path));
}

export function selectAll(groups: readonly DuplicateGroup[], mode: KeepMode): Map<string, Set<string>> {
  return new Map(groups.map((g) => [g.groupId, autoSelectDuplicates(g, mode)]));
}

const isSelected = (selection: DuplicateSelection, group: DuplicateGroup, file: DuplicateFile) =>
  !file.isNetwork && (selection.get(group.groupId)?.has(file.path) ?? false);

/**
 * Whether a file may be ticked: never a network file, and never the last local copy of its
 * group that is not ticked yet, so that every group keeps a copy on this disk.
 */
export function canSelectDuplicate(group: DuplicateGroup, selection: DuplicateSelection, file: DuplicateFile): boolean {
  if (file.isNetwork) return false;
  if (isSelected(selection, group, file)) return true;
  const local = group.files.filter((f) => !f.isNetwork).length;
  const ticked = group.files.filter((f) => isSelected(selection, group, f)).length;
  return ticked + 1 < local;
}

/** The copies that stay on disk in the groups that have a ticked file. */
export function keptCopies(groups: readonly DuplicateGroup[], selection: DuplicateSelection): number {
  let kept = 0;
  for (const group of groups) {
    const ticked = group.files.filter((f) => isSelected(selection, group, f)).length;
    if (ticked > 0) kept += group.files.length - ticked;
  }
  return kept;
}

/** Selected local files, counted once each, and their bytes at the group's size. */
export function selectedTotals(
  groups: readonly DuplicateGroup[],
  selection: DuplicateSelection,
): { count: number; bytes: number } {
  let count = 0;
  let bytes = 0;
  for (const group of groups) {
    for (const file of group.files) {
      if (!isSelected(selection, group, file)) continue;
      count += 1;
      bytes += group.sizeEach;
    }
  }
  return { count, bytes };
}

/** What goes to the back-end: selected local files in group and file order. Network files never. */
export function deleteTargets(
  groups: readonly DuplicateGroup[],
  selection: DuplicateSelection,
): DeleteTarget[] {
  const targets: DeleteTarget[] = [];
  for (const group of groups) {
    for (const file of group.files) {
      if (isSelected(selection, group, file)) {
        targets.push({ path: file.path, expectedSize: file.size, expectedModified: file.modified });
      }
    }
  }
  return targets;
}

/** The result without the deleted paths; groups left with fewer than two files leave. */
export function resultAfterRemoval(
  result: DuplicateScanResult,
  deleted: readonly string[],
): DuplicateScanResult {
  const gone = new Set(deleted);
  const groups = result.groups
    .map((group) => {
      const files = group.files.filter((f) => !gone.has(f.path));
      return { ...group, files, redundantBytes: group.sizeEach * (files.length - 1) };
    })
    .filter((group) => group.files.length >= 2);
  return { ...result, groups };
}

const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;

export function formatDuplicateSize(bytes: number | null | undefined): string {
  if (!bytes) return "0 B";
  if (bytes < KB) return `${bytes} B`;
  if (bytes < MB) return `${(bytes / KB).toFixed(0)} KB`;
  if (bytes < GB) return `${(bytes / MB).toFixed(1)} MB`;
  return `${(bytes / GB).toFixed(2)} GB`;
}

export function formatUnixTime(seconds: number | null | undefined): string {
  if (!seconds) return "-";
  return new Date(seconds * 1000).toLocaleString();
}

export const plural = (count: number) => (count === 1 ? "" : "s");
