// The style families of the scanning and disk screens as Chromium computes them on
// sample elements built in the running page (as the token test reads the tokens), with
// the edge cases the screens rely on: the progress path line keeps its height, the
// treemap canvas stays between its limits, an opened result group animates in, and a
// network root's chip is tinted amber.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { openBrowser, skipFirstStartNotices, testHost } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 120_000 };

let browser;
before(async () => {
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
});

async function openShell(viewport = { width: 1280, height: 800 }) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  await page.setViewportSize(viewport);
  await page.addInitScript(() => localStorage.clear());
  await skipFirstStartNotices(page);
  await page.goto(testHost().url);
  await page.locator(".sidebar").waitFor();
  return { page, errors };
}

/**
 * For each [html, selector, property, expected]: puts the html into a sample box in
 * the page's main area, and gives the computed `property` of the element `selector`
 * names in it beside that of a probe styled with the expected value itself, so both go
 * through the same parsing and serialisation.
 */
function computeRows(page, rows) {
  return page.evaluate((list) => {
    const main = document.querySelector(".main");
    const probe = document.createElement("div");
    probe.style.position = "absolute";
    probe.style.visibility = "hidden";
    document.body.append(probe);
    const out = list.map(([html, selector, property, expected]) => {
      const box = document.createElement("div");
      box.style.width = "960px";
      // The page's content policy refuses style attributes in parsed markup; set through
      // the style object they apply.
      box.innerHTML = html.replaceAll(' style="', ' data-style="');
      for (const el of box.querySelectorAll("[data-style]")) el.style.cssText = el.dataset.style;
      main.append(box);
      const el = box.querySelector(selector);
      const actual = el ? getComputedStyle(el).getPropertyValue(property) : "(missing)";
      probe.style.setProperty(property, expected);
      const wanted = getComputedStyle(probe).getPropertyValue(property);
      probe.style.removeProperty(property);
      box.remove();
      return { selector, property, actual, wanted };
    });
    probe.remove();
    return out;
  }, rows);
}

// One or more defining rules of every family: html, the element, property, value.
const FAMILIES = [
  // Smart Scan.
  ['<div class="smart-hero"></div>', ".smart-hero", "padding-top", "36px"],
  ['<div class="smart-hero"></div>', ".smart-hero", "border-top-left-radius", "24px"],
  ['<div class="smart-hero"></div>', ".smart-hero", "column-gap", "32px"],
  ['<div class="orb"></div>', ".orb", "width", "280px"],
  ['<div class="orb"></div>', ".orb", "animation-name", "orbFloat, orb-breathe"],
  ['<div class="orb scanning"></div>', ".orb", "animation-name", "orbPulse"],
  ['<div class="orb-label"></div>', ".orb-label", "letter-spacing", "1.2px"],
  ['<div class="smart-summary-row"></div>', ".smart-summary-row", "border-top-color", "rgba(255,255,255,.06)"],
  ['<div class="smart-reminder"></div>', ".smart-reminder", "border-top-color", "rgba(164,116,255,.22)"],
  ['<div class="smart-reminder"></div>', ".smart-reminder", "animation-name", "slideDown"],
  // Scan progress.
  ['<div class="module-progress"></div>', ".module-progress", "margin-top", "18px"],
  ['<div class="progress-row"></div>', ".progress-row", "column-gap", "10px"],
  ['<div class="progress-bar"><span></span></div>', ".progress-bar > span", "transition-duration", ".3s"],
  ['<div class="scan-progress"></div>', ".scan-progress", "border-top-color", "rgba(124,92,255,.25)"],
  ['<div class="scan-progress"></div>', ".scan-progress", "padding-left", "16px"],
  ['<span class="scan-pulse"></span>', ".scan-pulse", "animation-name", "scan-icon-pulse"],
  [
    '<span class="scan-progress-counter"><strong>1 MB</strong></span>',
    "strong",
    "background-image",
    "linear-gradient(90deg, #7c5cff, #4ea8ff)",
  ],
  ['<div class="scan-progress-bar-fill"></div>', ".scan-progress-bar-fill", "animation-name", "scan-progress-sweep"],
  ['<div class="scan-history-sparkline-skeleton"></div>', "div", "height", "56px"],
  ['<div class="stat-card"></div>', ".stat-card", "border-top-left-radius", "14px"],
  ['<div class="stat-value"></div>', ".stat-value", "font-weight", "800"],
  ['<span class="legend-swatch legend-post"></span>', "span", "background-color", "rgba(255,255,255,.18)"],
  // Results.
  ['<div class="results"></div>', ".results", "margin-top", "22px"],
  ['<div class="results"></div>', ".results", "border-top-left-radius", "18px"],
  ['<div class="group open"><div class="group-head"></div></div>', ".group-head", "background-color", "rgba(124,92,255,.06)"],
  ['<div class="group"><div class="group-head"></div></div>', ".group-head", "background-color", "rgba(255,255,255,.016)"],
  ['<span class="group-icon">🧊</span>', ".group-icon", "font-size", "18px"],
  ['<span class="group-bar"></span>', ".group-bar", "width", "120px"],
  ['<span class="group-size"></span>', ".group-size", "min-width", "80px"],
  ['<div class="group-items"><div class="result-row"></div></div>', ".result-row", "padding-left", "64px"],
  ['<div class="result-row"></div>', ".result-row", "padding-left", "20px"],
  ['<div class="result-row"><div class="path">x</div></div>', ".path", "font-size", "12px"],
  ['<span class="reg-tag">REG</span>', ".reg-tag", "background-color", "rgba(255,200,87,.18)"],
  ['<span class="reg-tag">REG</span>', ".reg-tag", "color", "#ffb86b"],
  ['<div class="reg-target"></div>', ".reg-target", "text-overflow", "ellipsis"],
  // Recommendations and free space.
  ['<div class="recommendations-strip"></div>', "div", "margin-top", "22px"],
  ['<div class="rec-card"></div>', ".rec-card", "padding-left", "14px"],
  ['<div class="rec-card rec-warn"></div>', ".rec-card", "border-top-color", "rgba(245,184,73,.35)"],
  ['<div class="rec-card rec-bad"></div>', ".rec-card", "background-color", "rgba(232,88,88,.07)"],
  ['<div class="free-space-track"></div>', "div", "height", "6px"],
  [
    '<div class="free-space-bad"><div class="free-space-bar"></div></div>',
    ".free-space-bar",
    "background-image",
    "linear-gradient(90deg, #e85858, #c94545)",
  ],
  // Custom Scans and Pipelines.
  ['<div class="custom-grid"></div>', "div", "row-gap", "14px"],
  ['<button class="custom-tile create-tile"></button>', "button", "min-height", "180px"],
  ['<button class="custom-tile create-tile"></button>', "button", "border-top-style", "dashed"],
  ['<button class="custom-tile module-tile"></button>', "button", "cursor", "default"],
  ['<div class="tile-icon"></div>', "div", "width", "38px"],
  ['<form class="form builder-form"></form>', "form", "max-width", "none"],
  ['<div class="pipeline-step-row drag-over" style="border:1px solid red"></div>', "div", "border-top-color", "#7c5cff"],
  ['<span class="pipeline-step-handle"></span>', "span", "letter-spacing", "-2px"],
  // Disk tools.
  ['<div class="disk-grid"></div>', "div", "column-gap", "14px"],
  ['<div class="disk-card"></div>', "div", "padding-top", "16px"],
  ['<div class="disk-icon"></div>', "div", "width", "44px"],
  ['<div class="disk-note"></div>', "div", "color", "#f1c40f"],
  ['<div class="profiles-row"></div>', "div", "padding-left", "14px"],
  ['<div class="empty-folder-row"></div>', "div", "padding-left", "12px"],
  ['<span class="ef-depth"></span>', "span", "font-size", "11px"],
  // Duplicate finder.
  ['<span class="dupfinder-chip"></span>', "span", "padding-left", "12px"],
  ['<button class="dupfinder-chip-remove"></button>', "button", "width", "22px"],
  ['<div class="dupfinder-empty-roots"></div>', "div", "border-top-style", "dashed"],
  ['<div class="dupfinder-drives-grid"></div>', "div", "row-gap", "8px"],
  ['<div class="dupfinder-file is-network"></div>', "div", "opacity", ".65"],
  ['<div class="dupfinder-footer"></div>', "div", "position", "sticky"],
  // Treemap.
  ['<input class="treemap-path">', "input", "min-width", "240px"],
  ['<div class="treemap-crumbs"></div>', "div", "margin-bottom", "10px"],
  ['<button class="treemap-crumb is-current"></button>', "button", "opacity", ".7"],
  ['<div class="treemap-canvas empty"></div>', "div", "min-height", "200px"],
  ['<div class="treemap-tooltip"></div>', "div", "z-index", "50"],
  ['<div class="treemap-drawer"></div>', "div", "backdrop-filter", "blur(6px)"],
  ['<div class="treemap-legend-row"></div>', "div", "column-gap", "12px"],
  // Inventory loader.
  ['<div class="inventory-loading compact"></div>', "div", "padding-top", "28px"],
  [
    '<div class="inventory-loading"><div class="inventory-loading-spinner"></div></div>',
    ".inventory-loading-spinner",
    "isolation",
    "isolate",
  ],
  // The toolbar row of a hub tab.
  ['<div class="single-scan-toolbar"></div>', "div", "justify-content", "flex-end"],
  ['<div class="single-scan-toolbar"></div>', "div", "column-gap", "14px"],
];

test("every family of the scanning and disk screens computes its rules", GUARD, async () => {
  const { page, errors } = await openShell();
  const wrong = (await computeRows(page, FAMILIES)).filter((r) => r.actual !== r.wanted);
  assert.deepEqual(wrong, []);
  assert.deepEqual(errors, []);
  await page.close();
});

test("the recommendation and group icons take the mono icon style", GUARD, async () => {
  const { page } = await openShell();
  await page.evaluate(() => document.body.setAttribute("data-icon-style", "mono"));
  const rows = ["rec-card-icon", "group-icon"].map((name) => [
    `<span class="${name}">🧹</span>`,
    "span",
    "filter",
    "grayscale(1) brightness(1.6) contrast(.85)",
  ]);
  assert.deepEqual((await computeRows(page, rows)).filter((r) => r.actual !== r.wanted), []);
  await page.close();
});

test("the progress path line is one line high, with or without a path", GUARD, async () => {
  const { page } = await openShell();
  const heights = await page.evaluate(() => {
    const box = document.createElement("div");
    box.innerHTML = `
      <div class="scan-progress"><div class="scan-progress-text">
        <div class="scan-progress-path" id="with">C:\\Temp\\a.tmp</div>
        <div class="scan-progress-path" id="blank"> </div>
        <div class="scan-progress-path" id="none"></div>
      </div></div>`;
    document.querySelector(".main").append(box);
    const h = (id) => document.getElementById(id).getBoundingClientRect().height;
    const out = [h("with"), h("blank"), h("none")];
    box.remove();
    return out;
  });
  assert.deepEqual(heights, [16, 16, 16]);
  await page.close();
});

test("the treemap canvas stays between 480 and 820 px high", GUARD, async () => {
  // Window height -> canvas height (60 % of the window within the limits).
  const cases = [
    [600, 480],
    [1000, 600],
    [2000, 820],
  ];
  for (const [windowHeight, canvasHeight] of cases) {
    const { page } = await openShell({ width: 1280, height: windowHeight });
    const height = await page.evaluate(() => {
      const el = document.createElement("div");
      el.className = "treemap-canvas has-data";
      document.querySelector(".main").append(el);
      const out = el.getBoundingClientRect().height;
      el.remove();
      return out;
    });
    assert.equal(height, canvasHeight, `window ${windowHeight} px`);
    await page.close();
  }
});

test("a network root's chip carries the amber tint and tag", GUARD, async () => {
  const { page } = await openShell();
  // #f59e0b is rgb(245,158,11).
  const chip =
    '<span class="dupfinder-chip is-network"><span class="dupfinder-chip-path">\\\\nas\\share</span>' +
    '<span class="dupfinder-chip-tag">Read-only</span></span>';
  const local = '<span class="dupfinder-chip"><span class="dupfinder-chip-path">D:\\Photos</span></span>';
  const rows = [
    [chip, ".dupfinder-chip", "background-color", "rgba(245,158,11,.14)"],
    [chip, ".dupfinder-chip", "border-top-color", "rgba(245,158,11,.35)"],
    [chip, ".dupfinder-chip-tag", "background-color", "rgba(245,158,11,.28)"],
    [chip, ".dupfinder-chip-tag", "color", "#fde68a"],
    [chip, ".dupfinder-chip-tag", "text-transform", "uppercase"],
    [local, ".dupfinder-chip", "background-color", "#161a23"],
    [local, ".dupfinder-chip", "border-top-color", "rgba(255,255,255,.1)"],
  ];
  assert.deepEqual((await computeRows(page, rows)).filter((r) => r.actual !== r.wanted), []);
  await page.close();
});
