// The Browser Extensions screen's pure rules: filters, grouping by browser profile, the
// risk counts and the store address of an extension.

export type ExtensionRisk = "high" | "medium" | "low";

export interface BrowserExtension {
  browser: string;
  profile: string;
  id: string;
  name: string;
  version: string;
  description: string;
  permissions: string[];
  hostPermissions: string[];
  risk: ExtensionRisk | string;
  manifestPath: string;
}

/** Where each store shows one extension; the id follows. */
export const CHROME_WEB_STORE_DETAIL = "https://chromewebstore.google.com/detail/";
export const FIREFOX_ADDON_PAGE = "https://addons.mozilla.org/firefox/addon/";

/**
 * The extension's store page. The id is a folder name on disk that any program can
 * choose, so it is percent-encoded: it cannot change the address's path or query.
 */
export function extensionStoreUrl(browser: string, id: string): string {
  const encoded = encodeURIComponent(id);
  if (browser.toLowerCase() === "firefox") return `${FIREFOX_ADDON_PAGE}${encoded}/`;
  return `${CHROME_WEB_STORE_DETAIL}${encoded}`;
}

export const extensionKey = (e: BrowserExtension) => `${e.browser}|${e.profile}|${e.id}`;

const byCodeUnits = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** The distinct browsers, in code-unit order. */
export function browserOptions(list: readonly BrowserExtension[]): string[] {
  return [...new Set(list.map((e) => e.browser))].sort(byCodeUnits);
}

export type RiskFilter = "all" | ExtensionRisk;

export function filterExtensions(
  list: readonly BrowserExtension[],
  browser: string,
  risk: RiskFilter,
): BrowserExtension[] {
  return list.filter((e) => (risk === "all" || e.risk === risk) && (browser === "all" || e.browser === browser));
}

export interface ExtensionGroup {
  title: string;
  items: BrowserExtension[];
}

/** One group per browser profile, titles in code-unit order, the back-end's order inside. */
export function groupExtensions(list: readonly BrowserExtension[]): ExtensionGroup[] {
  const groups = new Map<string, BrowserExtension[]>();
  for (const e of list) {
    const title = `${e.browser} - ${e.profile}`;
    const items = groups.get(title);
    if (items) items.push(e);
    else groups.set(title, [e]);
  }
  return [...groups.entries()].map(([title, items]) => ({ title, items })).sort((a, b) => byCodeUnits(a.title, b.title));
}

export function riskCounts(list: readonly BrowserExtension[]): Record<ExtensionRisk, number> {
  const counts: Record<ExtensionRisk, number> = { high: 0, medium: 0, low: 0 };
  for (const e of list) {
    if (e.risk === "high" || e.risk === "medium" || e.risk === "low") counts[e.risk] += 1;
  }
  return counts;
}

export function riskTone(risk: string): "risky" | "warn" | "safe" {
  if (risk === "high") return "risky";
  if (risk === "medium") return "warn";
  return "safe";
}
