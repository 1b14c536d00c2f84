import { describe, expect, it } from "vitest";
import { allPageIds, resolveRoute, routes } from "../shell/routes";

describe("routing table", () => {
  it("routes 49 unique page ids to 25 screens and the module runner", () => {
    expect(allPageIds).toHaveLength(49);
    expect(new Set(allPageIds).size).toBe(49);
    expect(routes).toHaveLength(26);
  });

  it.each([
    ["smart", "SmartScanPage", null],
    ["junk", "JunkPage", null],
    ["system-junk", "JunkPage", "system"],
    ["update-cache", "JunkPage", "update"],
    ["empty-folders", "DeepCleanPage", "empty"],
    ["treemap", "DiskSpacePage", "treemap"],
    ["bluetooth-cleanup", "ModuleRunner", null],
    ["language-files", "UninstallPage", "languages"],
    ["broken-login-items", "StartupPage", "broken"],
    ["shredder", "PrivacyPage", "shredder"],
    ["drift", "ForensicsPage", "drift"],
    ["context-menu", "TweaksPage", "right-click"],
    ["driver-updates", "DriversPage", "updates"],
    ["disk-images", "ContainersPage", null],
    ["network-egress", "NetworkPage", null],
    ["settings", "SettingsPage", null],
  ])("%s shows %s on tab %s", (page, screen, tab) => {
    const route = resolveRoute(page);
    expect(route?.row.screen).toBe(screen);
    expect(route?.tab).toBe(tab);
  });

  it.each(["", "Smart", "junk ", "unknown"])("has no screen for %j", (page) => {
    expect(resolveRoute(page)).toBeNull();
  });

  it("names only tabs of the hub's own list for every alias", () => {
    for (const row of routes) {
      const tabs = row.pages.map(([, tab]) => tab).filter((t) => t !== null);
      if (row.defaultTab) expect(tabs).toContain(row.defaultTab);
      else expect(tabs).toEqual([]);
    }
  });
});
