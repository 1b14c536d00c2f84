import { formatBytes, formatCount } from "../../lib/format";
import type { ScanHistoryEntry, ScanState } from "../../state/scanRegistry";

export interface LastScanFacts {
  /** Milliseconds since the epoch. */
  at: number;
  items: number | null;
  bytes: number | null;
}

/**
 * What the last-scan pill tells, or null for no pill. A cancelled run says nothing of
 * the module's contents, so the pill then falls back to the last finished scan.
 */
export function lastScanFacts(state: ScanState, history: ScanHistoryEntry | null): LastScanFacts | null {
  const at = !state.cancelled && state.finishedAt !== null ? state.finishedAt : (history?.finishedAt ?? null);
  if (at === null) return null;
  const result = state.result;
  return {
    at,
    items: result ? result.items.length : (history?.itemCount ?? null),
    bytes: result ? result.total_size : (history?.totalBytes ?? null),
  };
}

/** The figures after the time: " · 1,234 items · 5.00 MB", each only when known. */
export function lastScanTail(facts: LastScanFacts): string {
  let tail = "";
  if (facts.items !== null) tail += ` · ${formatCount(facts.items)} items`;
  if (facts.bytes !== null && facts.bytes > 0) tail += ` · ${formatBytes(facts.bytes)}`;
  return tail;
}

export interface ScanDelta {
  text: string;
  up: boolean;
}

/** The change against the result shown before, or null when nothing changed or either is missing. */
export function scanDelta(state: ScanState): ScanDelta | null {
  const { result, previousResult } = state;
  if (!result || !previousResult) return null;
  const items = result.items.length - previousResult.items.length;
  const bytes = result.total_size - previousResult.total_size;
  if (items === 0 && bytes === 0) return null;
  let text = `${items > 0 ? "+" : ""}${formatCount(items)} items`;
  if (bytes !== 0) text += ` · ${bytes > 0 ? "+" : "-"}${formatBytes(Math.abs(bytes))}`;
  return { text: `${text} since last`, up: items + bytes > 0 };
}
