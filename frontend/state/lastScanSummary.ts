import type { ScanResult } from "../bridge/types";
import { readStoredJson, writeStoredJson } from "./storage";
import { storageKeys } from "./storageKeys";

export interface LastScanModule {
  id: string;
  name: string;
  items: number;
  bytes: number;
  elapsedMs: number;
  /** Paths of the first items, at most eight. */
  examples: string[];
}

export interface LastScanSummary {
  ranAt: string;
  totalBytes: number;
  totalItems: number;
  modules: LastScanModule[];
}

export const MAX_EXAMPLES = 8;

export function itemCount(result: ScanResult): number {
  return Array.isArray(result.items) ? result.items.length : 0;
}

export function buildLastScanSummary(
  results: readonly ScanResult[],
  now: Date = new Date(),
): LastScanSummary {
  const modules = results.map((r) => ({
    id: r.module_id,
    name: r.module_name,
    items: itemCount(r),
    bytes: r.total_size ?? 0,
    elapsedMs: r.elapsed_ms ?? 0,
    examples: (Array.isArray(r.items) ? r.items : [])
      .slice(0, MAX_EXAMPLES)
      .map((item) => item.path)
      .filter((path) => typeof path === "string" && path !== ""),
  }));
  return {
    ranAt: now.toISOString(),
    totalBytes: modules.reduce((sum, m) => sum + m.bytes, 0),
    totalItems: modules.reduce((sum, m) => sum + m.items, 0),
    modules,
  };
}

/** Replaces the stored summary; an empty list leaves it as it is. */
export function writeLastScanSummary(results: readonly ScanResult[], now: Date = new Date()): void {
  if (results.length === 0) return;
  writeStoredJson(storageKeys.lastScanSummary, buildLastScanSummary(results, now));
}

export function readLastScanSummary(): LastScanSummary | null {
  const value = readStoredJson(storageKeys.lastScanSummary);
  return typeof value === "object" && value !== null && !Array.isArray(value)
    ? (value as LastScanSummary)
    : null;
}
