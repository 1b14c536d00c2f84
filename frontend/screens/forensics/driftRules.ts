// Which two drift snapshots the Drift tab compares. Pure.
import type { DriftDiff, DriftSnapshotSummary } from "./forensicTypes";

export interface DriftPair {
  before: string | null;
  after: string | null;
}

export const NO_PAIR: DriftPair = { before: null, after: null };

/**
 * The pair after the list changed (the list is newest first): a chosen pair whose two
 * files are still listed stays; otherwise the two newest, or only "after" with one.
 */
export function choosePair(list: readonly DriftSnapshotSummary[], chosen: DriftPair): DriftPair {
  if (list.length === 0) return NO_PAIR;
  if (list.length === 1) return { before: null, after: list[0]!.file };
  const listed = (file: string | null) => file !== null && list.some((s) => s.file === file);
  if (listed(chosen.before) && listed(chosen.after)) return chosen;
  return { before: list[1]!.file, after: list[0]!.file };
}

/** Whether the pair names two different snapshots, so there is something to compare. */
export function comparable(pair: DriftPair): pair is { before: string; after: string } {
  return pair.before !== null && pair.after !== null && pair.before !== pair.after;
}

/** The snapshot's time as the table shows it: "2026-12-15T07:58:00Z" reads "2026-12-15 07:58:00". */
export function snapshotTimeText(timestamp: string): string {
  return timestamp.replace("T", " ").replace("Z", "");
}

/** The diff's five sections in display order. */
export function diffSections(diff: DriftDiff): Array<{ title: string; added: string[]; removed: string[] }> {
  return [
    { title: "Apps", added: diff.appsAdded, removed: diff.appsRemoved },
    { title: "Startup", added: diff.startupAdded, removed: diff.startupRemoved },
    { title: "Services", added: diff.servicesAdded, removed: diff.servicesRemoved },
    { title: "Scheduled Tasks", added: diff.tasksAdded, removed: diff.tasksRemoved },
    { title: "Drivers", added: diff.driversAdded, removed: diff.driversRemoved },
  ];
}
