import { pushToast } from "../components/toasts";
import type { ScanRegistry } from "../state/scanRegistry";

export const ANNOUNCE_WINDOW_MS = 60_000;

export interface AnnounceDeps {
  currentPage: () => string;
  moduleName: (moduleId: string) => string;
  now?: () => number;
}

/**
 * Builds the registry subscriber that toasts scans finishing out of sight: once per
 * new finish time, when it lies within the last minute, the module's own page is not
 * shown and the scan was not cancelled.
 */
export function createScanAnnouncer(
  registry: ScanRegistry,
  { currentPage, moduleName, now = Date.now }: AnnounceDeps,
): () => void {
  const seen = new Map<string, number>();
  return () => {
    for (const [moduleId, state] of registry.entries()) {
      const finishedAt = state.finishedAt ?? 0;
      if (finishedAt <= (seen.get(moduleId) ?? 0)) continue;
      seen.set(moduleId, finishedAt);
      if (now() - finishedAt > ANNOUNCE_WINDOW_MS) continue;
      if (currentPage() === moduleId || state.cancelled) continue;
      if (state.error) {
        pushToast(`${moduleName(moduleId)} scan failed`, "error");
      } else if (state.result) {
        const items = Array.isArray(state.result.items) ? state.result.items.length : 0;
        pushToast(`${moduleName(moduleId)} scan complete · ${items} items`, "success");
      }
    }
  };
}
