// The accessibility checks of the browser tests: axe-core's WCAG 2 A and AA rules (text
// contrast, names of buttons and fields, roles and the rest) over every page and tab in
// both themes, at one window size per test file; and the contrast of the screen families'
// samples with their data (danger buttons, status pills, drift lines), which the empty
// stand-in shows few of. A handful of colours are fixed by design and cannot reach 4.5:1;
// they are named in BY_DESIGN and left out, nothing else.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { axeFaults } from "./axeCheck.mjs";
import { openBrowser, skipFirstStartNotices, spyOnBridge, startHost } from "./harness.mjs";
import { settle, walkPages } from "./pageWalk.mjs";
import { CONTENT_COLUMN, galleryHtml, mount } from "./system-gallery.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 1_800_000 };

/** The host of the test file: started and stopped around its tests. */
let host;
export function useHost() {
  before(async () => {
    host = await startHost();
  });
  after(async () => {
    await host?.stop();
  });
}

/**
 * Contrast failures fixed by design, each by its colours or its element:
 * - faint text (`--text-3`, #5b6378 dark and #828a9d light): about 2.8 to 3.5:1 on the cards;
 * - white on the accent gradient (primary buttons, #7c9cff to #a474ff): 2.6 to 4.1:1;
 * - white and #0e1116 on the plain accent (the active option switch, the active tab's
 *   count, the activity badge): 4.35:1;
 * - the accent as text in the dark theme (#7c5cff on the dark cards): 4.1 to 4.2:1;
 * - headings and captions drawn at a fixed opacity of their colour (the sidebar's group
 *   headings, the maintenance sections, a health card's action, a tile's category).
 */
const BY_DESIGN = {
  faint: { dark: "#5b6378", light: "#828a9d" },
  onAccent: ["#ffffff", "#0e1116"],
  primary: ".btn.primary:not(.destructive), .btn-primary:not(.destructive)",
  elements: [".nav-section", ".maint-section-title", ".health-card-action", ".tile-cat"],
};

/** Whether the element or one around it is drawn at an opacity below 1. */
function fadedText(page, target) {
  return page.evaluate((selector) => {
    for (let el = document.querySelector(selector); el; el = el.parentElement) {
      if (Number(getComputedStyle(el).opacity) < 1) return true;
    }
    return false;
  }, target);
}

/** The faults of one page that are not fixed by design, a line each. */
async function faultsOf(page, theme, name, counts, options, { faded = false } = {}) {
  const accent = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--accent").trim());
  const lines = [];
  for (const fault of await axeFaults(page, options)) {
    counts.all++;
    if (fault.rule === "color-contrast") {
      const { fg, bg } = fault;
      if (fg === BY_DESIGN.faint[theme]) continue;
      if (BY_DESIGN.onAccent.includes(fg) && bg === accent.toLowerCase()) continue;
      if (theme === "dark" && fg === accent.toLowerCase()) continue;
      const within = (selectors) =>
        page.evaluate(([target, selectors]) => Boolean(document.querySelector(target)?.closest(selectors)), [fault.target, selectors]);
      if (fg === "#ffffff" && (await within(BY_DESIGN.primary))) continue;
      if (await within(BY_DESIGN.elements.join(", "))) continue;
      if (faded && (await fadedText(page, fault.target))) continue;
      lines.push(`${name}: ${fault.rule} ${fault.target} ${fg} on ${bg} ${fault.ratio}:1`);
    } else {
      lines.push(`${name}: ${fault.rule} ${fault.target}`);
    }
  }
  return lines;
}

/** Switches the page's theme as the preference does, and waits for the colours to settle. */
async function showTheme(page, theme) {
  await page.evaluate((t) => document.documentElement.setAttribute("data-theme", t), theme);
  await page.waitForFunction(() => !document.getAnimations().some((a) => a instanceof CSSTransition), null, { polling: 100 });
}

/** Registers the walk at one window size: each page judged in both themes. */
export function walkTest(size) {
  test(`axe finds no WCAG 2 A or AA fault on any page at ${size.width} x ${size.height} in either theme`, GUARD, async (t) => {
    const browser = await openBrowser({ viewport: size });
    try {
      const page = browser.page;
      await spyOnBridge(page);
      await skipFirstStartNotices(page);
      await page.goto(host.url);
      await page.locator(".sidebar").waitFor();

      const found = [];
      const counts = { dark: { all: 0 }, light: { all: 0 } };
      let pages = 0;
      await walkPages(page, async (name) => {
        pages++;
        for (const theme of ["dark", "light"]) {
          await showTheme(page, theme);
          // The rules other than contrast do not depend on the theme: they run in the first.
          const options = { contrastOnly: theme === "light" };
          found.push(...(await faultsOf(page, theme, `${name} (${theme})`, counts[theme], options)));
        }
        await showTheme(page, "dark");
      });
      t.diagnostic(`${pages} pages, ${counts.dark.all} faults in the dark theme and ${counts.light.all} in the light one, ${found.length} not fixed by design`);
      assert.ok(pages >= 50, `only ${pages} pages walked`);
      assert.deepEqual(found, [], `${found.length} faults:\n${found.join("\n")}`);
      assert.deepEqual(browser.errors, []);
    } finally {
      await browser.close();
    }
  });
}

const GALLERY_WINDOW = { width: 1280, height: 920 };

/** Registers the samples' contrast check in both themes. */
export function galleryTests() {
  for (const theme of ["dark", "light"]) {
    test(`every family's sample text is readable in the ${theme} theme`, GUARD, async () => {
      const browser = await openBrowser({ viewport: GALLERY_WINDOW });
      try {
        const page = browser.page;
        await spyOnBridge(page);
        await skipFirstStartNotices(page);
        await page.addInitScript((t) => localStorage.setItem("corvantix:prefs", JSON.stringify({ theme: t })), theme);
        await page.goto(host.url);
        await page.locator(".sidebar").waitFor();
        await settle(page);
        await mount(page, galleryHtml(1), CONTENT_COLUMN);
        // axe judges only what is on screen: a window as tall as the samples shows them all.
        const height = await page.evaluate(() => document.getElementById("u2-gallery").scrollHeight);
        await page.setViewportSize({ width: GALLERY_WINDOW.width, height: Math.min(height, 16_000) });
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        // The samples are bare markup (fields without labels and the like): contrast only.
        // Text at a fixed opacity (muted and disabled rows at 45 %, group heads at 55 %,
        // captions at 65 to 75 %) is fixed by design, as on the pages.
        const found = await faultsOf(page, theme, "gallery", { all: 0 }, { rules: ["color-contrast"] }, { faded: true });
        assert.deepEqual(found, [], `${found.length} faults:\n${found.join("\n")}`);
      } finally {
        await browser.close();
      }
    });
  }
}
