// Where a cleaning module is reviewed in full: the page that Smart Scan's "Open", the
// activity drawer's scan rows and the palette's scan entries navigate to.
import type { Manifest } from "../bridge/types";
import { deepCleanTabs, isModuleTab, junkTabs, type HubTab } from "../screens/hubs/hubTabs";
import { resolveRoute } from "./routes";

/** A page id and the tab to open it on (null: the page's own or default tab). */
export interface PageTarget {
  page: string;
  tab: string | null;
}

/** The hubs whose module tabs have no page id of their own, by the hub's own page id. */
const hubs: ReadonlyArray<readonly [page: string, tabs: readonly HubTab[]]> = [
  ["junk", junkTabs],
  ["deep-clean", deepCleanTabs],
];

export const CUSTOM_SCANS_PAGE = "custom";

/**
 * A user module opens Custom Scans, whatever its id; a module with a page id of its
 * own opens that page; a module that lives only in a hub tab opens the hub on that
 * tab. Anything else (an id no longer in the catalogue) also opens Custom Scans,
 * where user modules are listed.
 */
export function modulePage(
  moduleId: string,
  module: Pick<Manifest, "builtin"> | null | undefined,
): PageTarget {
  if (module && module.builtin === false) return { page: CUSTOM_SCANS_PAGE, tab: null };
  if (resolveRoute(moduleId)) return { page: moduleId, tab: null };
  for (const [page, tabs] of hubs) {
    const tab = tabs.find((t) => isModuleTab(t) && t.moduleId === moduleId);
    if (tab) return { page, tab: tab.id };
  }
  return { page: CUSTOM_SCANS_PAGE, tab: null };
}

/** The module's page looked up in a catalogue. */
export function modulePageIn(moduleId: string, modules: readonly Manifest[]): PageTarget {
  return modulePage(
    moduleId,
    modules.find((m) => m.id === moduleId),
  );
}
