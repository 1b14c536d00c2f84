// A walk over every page of the shell as a user reaches it: each sidebar entry, the three
// screens only the command palette opens, and every tab of every screen with tabs. The
// checks that hold for every page (accessibility, no sideways scrolling) walk it.

/** The sidebar entries, in the sidebar's order. */
export const SIDEBAR_PAGES = [
  "Health",
  "Smart Scan",
  "Junk",
  "Deep Clean",
  "Disk Space",
  "Uninstall",
  "Startup",
  "App Updater",
  "Privacy",
  "Browser Extensions",
  "Forensics",
  "Network",
  "Performance",
  "Drivers",
  "Bluetooth",
  "Maintenance",
  "Tweaks",
  "Containers & VMs",
  "Custom Scans",
  "Pipelines",
  "Settings",
  "Audit Log",
  "Recovery",
];

/** Screens without a sidebar entry: the palette's label for each. */
export const PALETTE_PAGES = ["AI Insights", "Boot Analyzer", "Wallpaper Vault"];

const exactly = (text) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`);

/**
 * Waits until the page has settled: every bridge call answered (the spy of the harness
 * counts them), fonts loaded and no transition running. The loop only guards a hang.
 */
export async function settle(page) {
  await page.waitForFunction(
    () =>
      window.__pending === 0 &&
      !document.querySelector(".skeleton-line, .scan-history-sparkline-skeleton, .free-space-placeholder") &&
      !document.getAnimations().some((a) => a instanceof CSSTransition),
    null,
    { polling: 100, timeout: 60_000 },
  );
  await page.evaluate(() => document.fonts.ready);
  // One more frame, for what the last answers drew.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

async function openFromSidebar(page, label) {
  await page
    .locator(".sidebar-nav .nav-item")
    .filter({ has: page.locator(".nav-label", { hasText: exactly(label) }) })
    .click();
}

async function openFromPalette(page, label) {
  await page.keyboard.press("Control+k");
  await page.locator(".cp-input").fill(label);
  await page.locator(".cp-row.active .cp-row-label", { hasText: exactly(label) }).waitFor();
  await page.keyboard.press("Enter");
  await page.locator(".cp-backdrop").waitFor({ state: "detached" });
}

/**
 * Opens every page in turn and calls `visit(name)` on each once it has settled; a screen
 * with tabs is visited on each tab ("Deep Clean / Empty Folders").
 */
export async function walkPages(page, visit) {
  const screens = [
    ...SIDEBAR_PAGES.map((label) => [label, () => openFromSidebar(page, label)]),
    ...PALETTE_PAGES.map((label) => [label, () => openFromPalette(page, label)]),
  ];
  for (const [label, open] of screens) {
    await open();
    await page.mouse.move(0, 0);
    await settle(page);
    // The screen's own tabs: the first strip (a tab may hold a strip of its own).
    const tabs = page.locator(".main .seg-tabs").first().locator(".seg-tab");
    const count = await tabs.count();
    if (count === 0) {
      await visit(label);
      continue;
    }
    for (let i = 0; i < count; i++) {
      const tab = tabs.nth(i);
      const name = await tab.evaluate((el) =>
        [...el.childNodes]
          .filter((n) => !(n instanceof Element && n.matches(".seg-tab-icon, .seg-tab-count")))
          .map((n) => n.textContent)
          .join("")
          .trim(),
      );
      await tab.click();
      await page.mouse.move(0, 0);
      await settle(page);
      await visit(`${label} / ${name}`);
    }
  }
}
