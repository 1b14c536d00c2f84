// The style families of the system, security and application screens as Chromium
// computes them: sample elements of every family are built in the running shell
// (system-gallery.mjs) and each value is read beside a probe styled with the
// expected value, so both go through the same parsing and serialisation.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { matchBaseline, openBrowser, skipFirstStartNotices, testHost } from "./harness.mjs";
import {
  CONFIRMATION,
  CONTENT_COLUMN,
  LOG_SHEET,
  SAMPLES,
  WHOLE_PAGE,
  appsGridHtml,
  galleryHtml,
  mount,
} from "./system-gallery.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 150_000 };

let browser;
before(async () => {
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
});

// Ends every running transition and finite animation at once; endless ones run on.
const finishMotion = (page) =>
  page.evaluate(() =>
    document
      .getAnimations()
      .filter((a) => Number.isFinite(a.effect.getComputedTiming().endTime))
      .forEach((a) => a.finish()),
  );

const settled = (page) =>
  page.waitForFunction(() => !document.getAnimations().some((a) => a instanceof CSSTransition));

async function openShell({ width = 1280, height = 920, accent } = {}) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  await page.setViewportSize({ width, height });
  await page.addInitScript((chosen) => {
    localStorage.clear();
    if (chosen) localStorage.setItem("corvantix:prefs", JSON.stringify({ accent: chosen }));
  }, accent ?? null);
  await skipFirstStartNotices(page);
  await page.goto(testHost().url);
  await page.locator(".sidebar").waitFor();
  await settled(page);
  return { page, errors };
}

/**
 * For each [selector, property, expected]: the computed `property` of the first
 * match in the mounted samples, beside that of a probe styled with the expected
 * value at the element's font size. A grid template is resolved by a grid probe of
 * the same width, padding and gap, so tracks in fr and minmax() compare as the px
 * the user sees (to 0.05 px).
 */
function computedRows(page, rows) {
  return page.evaluate((list) => {
    const root = document.getElementById("u2-gallery");
    return list.map(([selector, property, expected]) => {
      const el = root.querySelector(selector);
      if (!el) return { selector, property, actual: "(no element)", wanted: expected };
      const probe = document.createElement("div");
      probe.style.position = "absolute";
      probe.style.visibility = "hidden";
      // Lengths in em resolve against the element's own font size.
      probe.style.fontSize = getComputedStyle(el).fontSize;
      // A border width computes only on a drawn border.
      probe.style.border = "0 solid";
      if (property.startsWith("grid-template")) {
        const cs = getComputedStyle(el);
        probe.style.display = "grid";
        probe.style.boxSizing = "border-box";
        probe.style.width = `${el.getBoundingClientRect().width}px`;
        probe.style.padding = cs.padding;
        probe.style.border = `${cs.borderLeftWidth} solid transparent`;
        probe.style.gap = cs.gap;
      }
      probe.style.setProperty(property, expected);
      root.append(probe);
      let actual = getComputedStyle(el).getPropertyValue(property);
      const wanted = getComputedStyle(probe).getPropertyValue(property);
      probe.remove();
      // Resolved tracks may differ in the last layout unit (1/64 px) of a share.
      if (property === "grid-template-columns") {
        const a = actual.split(" ").map(parseFloat);
        const w = wanted.split(" ").map(parseFloat);
        if (a.length === w.length && a.every((v, i) => Math.abs(v - w[i]) < 0.05)) actual = wanted;
      }
      return { selector, property, actual, wanted };
    });
  }, rows);
}

async function assertRows(page, rows, label) {
  const wrong = (await computedRows(page, rows)).filter((r) => r.actual !== r.wanted);
  assert.deepEqual(wrong, [], `${label}: ${JSON.stringify(wrong, null, 1)}`);
}

const W = (a) => `rgba(255,255,255,${a})`;

// Per family: the values that carry its look. [selector, property, expected].
const LOOKS = {
  "card, grid and expandable lists": [
    [".drift-row:not(.drift-head)", "border-top-color", W(0.04)],
    [".drift-head", "background-color", W(0.04)],
    [".drift-head", "font-size", "11px"],
    [".drift-head", "text-transform", "uppercase"],
    [".drift-head", "color", "var(--muted)"],
    [".apps-row-details", "border-top-style", "dashed"],
    [".ext-row-detail", "border-top-style", "dashed"],
    [".brokenlogin-details", "border-top-style", "dashed"],
  ],
  health: [
    [".health-hero", "padding", "24px 32px"],
    [".health-hero", "border-radius", "var(--radius-lg)"],
    [".health-hero", "margin-bottom", "24px"],
    [".health-hero", "row-gap", "14px"],
    [".health-hero", "background-image", "var(--glass-bg)"],
    [".health-hero", "box-shadow", "var(--glass-inner)"],
    [".health-hero-headline", "font-size", "22px"],
    [".health-hero-meta", "color", W(0.55)],
    [".health-hero-text", "border-bottom-color", W(0.05)],
    [".health-pmh-bar", "row-gap", "6px"],
    [".health-pmh-bar-track", "height", "14px"],
    [".health-pmh-bar-track", "border-radius", "7px"],
    [".health-pmh-bar-track", "box-shadow", `inset 0 0 0 1px ${W(0.05)}`],
    [".health-pmh-bar-track-empty", "opacity", "0.45"],
    [".health-pmh-bar-zone-poor", "background-image", "linear-gradient(90deg, #ff5d6c, #ff7a5f)"],
    [
      ".health-pmh-bar-zone-moderate",
      "background-image",
      "linear-gradient(90deg, #ffb648, #ffd16c)",
    ],
    [
      ".health-pmh-bar-zone-healthy",
      "background-image",
      "linear-gradient(90deg, #3ed79b, #29d3ff)",
    ],
    [".health-pmh-bar-marker", "width", "4px"],
    [".health-pmh-bar-marker", "height", "22px"],
    [".health-pmh-bar-marker-label", "font-size", "11.5px"],
    [".health-pmh-bar-marker-label", "background-color", "rgba(20,22,28,.92)"],
    [".health-pmh-bar-labels > :nth-child(1)", "color", "#ff8a93"],
    [".health-pmh-bar-labels > :nth-child(2)", "color", "#ffc77a"],
    [".health-pmh-bar-labels > :nth-child(3)", "color", "#5be0b1"],
    [".health-pmh-tier", "color", W(0.75)],
    [".health-pmh-tier-moderate strong", "color", "#ffc77a"],
    [".health-buckets", "row-gap", "14px"],
    [".health-buckets", "margin-bottom", "20px"],
    [".health-bucket-privacy", "padding", "18px 18px 14px"],
    [".health-bucket-privacy", "border-radius", "12px"],
    [
      ".health-bucket-privacy",
      "background-image",
      `linear-gradient(180deg, ${W(0.03)}, ${W(0.016)})`,
    ],
    [".health-bucket-counts", "padding", "14px 16px 12px"],
    [".health-bucket-cta", "border-top-color", "rgba(124,156,255,.4)"],
    [".health-bucket-cta", "color", "#b6c8ff"],
    [".health-count-num", "min-width", "1.5em"],
    [".health-resolve-total", "color", "#f5a524"],
    [".health-resolve-row", "padding", "8px 10px"],
    [".health-resolve-row", "background-color", W(0.024)],
    [".health-resolve-ok", "border-top-color", "rgba(91,224,177,.18)"],
    [".health-resolve-ok .health-resolve-state", "color", "#5be0b1"],
    [".health-resolve-warn", "border-top-color", "rgba(255,199,122,.22)"],
    [".health-resolve-state-error", "color", "#ff8a93"],
    [".health-resolve-count", "background-color", "rgba(255,199,122,.12)"],
    [".health-grid", "grid-template-columns", "repeat(auto-fill, minmax(280px, 1fr))"],
    [".health-card", "padding", "14px"],
    [".health-card", "border-radius", "12px"],
    [".health-card", "background-color", "var(--card)"],
    [".health-ok .health-card-pill", "color", "#2ed573"],
    [".health-ok .health-card-pill", "background-color", "rgba(46,213,115,.15)"],
    [".health-warn .health-card-pill", "color", "#f1c40f"],
    [".health-bad .health-card-pill", "color", "#ff4757"],
    [".health-unknown .health-card-pill", "color", "#8a93a6"],
    [".health-unknown .health-card-pill", "background-color", W(0.06)],
    [".health-card-value", "font-size", "19px"],
    [".health-card-bar", "height", "6px"],
    [".health-ok .health-card-bar-fill", "background-color", "#2ed573"],
    [".health-warn .health-card-bar-fill", "background-color", "#f1c40f"],
    [".health-ok .health-card-bar-fill", "transition-duration", "0.4s"],
    [".health-card-detail", "white-space", "pre-line"],
    [".health-skeleton", "opacity", "0.65"],
    [".health-skeleton", "pointer-events", "none"],
  ],
  maintenance: [
    [".maint-section", "margin-bottom", "22px"],
    [".maint-section-title", "margin", "6px 0 10px 4px"],
    [".maint-section-title", "font-size", "11px"],
    [".maint-grid", "grid-template-columns", "repeat(auto-fill, minmax(380px, 1fr))"],
    [".maint-grid", "column-gap", "12px"],
    [".maint-card", "padding", "16px"],
    [".maint-card", "row-gap", "10px"],
    [".maint-card-icon", "font-size", "26px"],
    [".maint-card-head", "column-gap", "14px"],
    [".maint-card-desc", "opacity", "0.75"],
    [".maint-card-status", "min-height", "24px"],
    [".maint-card.is-running", "border-top-color", "rgba(124,156,255,.45)"],
    [".maint-card.is-running", "box-shadow", "0 0 0 1px rgba(124,156,255,.18)"],
    [".maint-spinner", "width", "12px"],
    [".maint-spinner", "animation-name", "maint-spin"],
    [".maint-spinner", "border-top-color", "rgba(124,156,255,.95)"],
    [".maint-last-run-time", "font-size", "11.5px"],
    [".maint-pills", "column-gap", "6px"],
    [".maint-cmd-popover-title", "text-transform", "uppercase"],
    [".maint-cmd-popover-code", "font-family", "var(--font-mono)"],
    [".maint-cmd-popover-code", "background-color", "var(--bg-2)"],
    [".maint-cmd-popover-code", "padding", "8px 10px"],
    [".maint-cmd-popover-code", "white-space", "pre-wrap"],
  ],
  "boot time and drift": [
    [".boot-offenders", "grid-template-columns", "repeat(auto-fill, minmax(280px, 1fr))"],
    [".boot-offender", "padding", "10px 12px"],
    [".boot-offender", "background-color", W(0.03)],
    [".boot-offender", "border-radius", "8px"],
    [".boot-trend", "row-gap", "4px"],
    [".boot-trend-row", "grid-template-columns", "180px minmax(0, 1fr) 90px"],
    [".boot-trend-row", "font-size", "12.5px"],
    [".boot-trend-bar", "height", "14px"],
    [".boot-trend-bar", "background-color", W(0.04)],
    [".boot-trend-rest", "background-color", W(0.18)],
    [".boot-legend", "column-gap", "18px"],
    [".boot-legend", "margin-top", "10px"],
    [".boot-legend .legend-swatch", "width", "12px"],
    [".boot-legend .legend-swatch", "border-radius", "3px"],
    [".boot-legend .legend-swatch", "margin-right", "6px"],
    [".boot-legend .legend-post", "background-color", W(0.18)],
    [".drift-table", "border-radius", "12px"],
    [".drift-table", "background-color", W(0.02)],
    [".drift-row", "grid-template-columns", "1.6fr 60px 70px 80px 70px 70px 130px 80px"],
    [".drift-row", "padding", "10px 14px"],
    [".drift-compare label", "color", "var(--muted)"],
    [".drift-cols", "grid-template-columns", "1fr 1fr"],
    [".drift-col", "max-height", "320px"],
    [".drift-line", "font-family", "var(--font-mono)"],
    [".drift-line.added", "color", "#b6e5b6"],
    [".drift-line.removed", "color", "#f0a0a0"],
    [".drift-line.removed", "background-color", "rgba(220,90,90,.1)"],
  ],
  "app updater and drivers": [
    [".upd-source-bar", "margin-bottom", "18px"],
    [".upd-source-pill:not(.active)", "opacity", "0.55"],
    [".upd-source-pill:not(.active)", "padding", "7px 12px"],
    [".upd-source-pill.active", "opacity", "1"],
    [".upd-source-pill.active", "background-color", "rgba(108,140,255,.1)"],
    [".upd-source-pill.active .upd-count", "color", "#0e1116"],
    [".upd-source-pill:not(.active) .upd-count", "background-color", W(0.06)],
    [".upd-group", "margin-bottom", "22px"],
    [".upd-stats", "margin", "8px 0 16px"],
    [".upd-stats", "background-color", "var(--surface-1)"],
    [".upd-stats", "border-radius", "10px"],
    [".upd-stat-pill", "padding", "3px 10px"],
    [".upd-bump-pill", "font-size", "10.5px"],
    [".upd-bump-pill", "border-radius", "6px"],
    [".upd-bump-pill", "margin-left", "6px"],
    [".upd-stat-pill.bump-major", "color", "#ffb4b4"],
    [".upd-stat-pill.bump-major", "border-top-color", "rgba(220,80,80,.4)"],
    [".upd-stat-pill.bump-minor", "background-color", "rgba(220,150,60,.14)"],
    [".upd-stat-pill.bump-patch", "color", "#b4d4ff"],
    [".upd-bump-pill.bump-other", "color", "var(--text-2)"],
    [".upd-prov-pill", "border-top-style", "dashed"],
    [".upd-prov-pill", "font-size", "9.5px"],
    [".updater-list", "row-gap", "8px"],
    [".updater-row", "padding", "10px 14px"],
    [".updater-row", "border-radius", "10px"],
    [".updater-id", "font-family", "var(--font-mono)"],
    [".ver-old", "text-decoration-line", "line-through"],
    [".ver-new", "color", "#2ed573"],
    [".drv-row", "padding", "12px 14px"],
    [".drv-row", "background-color", "var(--surface-1)"],
    [".drv-hwid", "font-size", "10.5px"],
    [".drv-hwid", "white-space", "nowrap"],
    [".drv-kb-pill", "padding", "1px 7px"],
    [".drv-kb-pills", "column-gap", "4px"],
    [".driver-list", "row-gap", "6px"],
    [".driver-row", "background-color", W(0.03)],
    [".driver-size", "text-align", "right"],
    [".driver-meta", "column-gap", "6px"],
  ],
  "installed programs": [
    [".apps-grid", "border-radius", "12px"],
    [".apps-grid", "background-color", W(0.02)],
    [".apps-grid", "overflow-x", "auto"],
    [
      ".apps-row",
      "grid-template-columns",
      "36px 28px minmax(220px, 2fr) 110px 100px 100px 170px",
    ],
    [
      ".apps-grid-head",
      "grid-template-columns",
      "36px 28px minmax(220px, 2fr) 110px 100px 100px 170px",
    ],
    [".apps-grid-head", "position", "sticky"],
    [".apps-grid-head", "min-width", "960px"],
    [".apps-row-group.open", "background-color", "rgba(99,179,237,.04)"],
    [".apps-row.selected", "background-color", "rgba(99,179,237,.08)"],
    [".apps-col-num", "text-align", "right"],
    [".apps-col-num", "font-variant-numeric", "tabular-nums"],
    [".apps-col-sortable.active", "color", "var(--fg)"],
    [".apps-row-details", "padding", "10px 18px 14px 78px"],
    [".apps-row-details dl", "grid-template-columns", "140px minmax(0, 1fr)"],
    [".apps-row-details .mono", "color", W(0.78)],
    [".apps-row-details a", "color", "var(--accent)"],
    [".app-icon", "width", "32px"],
    [".app-icon", "border-radius", "7px"],
    [".app-icon-fallback", "font-size", "14px"],
    [".app-name-cell", "column-gap", "12px"],
    [".uninstaller-toolbar", "margin-bottom", "14px"],
    [".uninstaller-chips", "column-gap", "8px"],
    [".uninstaller-chip:not(.active)", "background-color", W(0.04)],
    [".uninstaller-chip:not(.active)", "color", "var(--muted)"],
    [".uninstaller-chip-count", "min-width", "22px"],
    [".uninstaller-chip-count", "height", "18px"],
    [".uninstaller-chip.active .uninstaller-chip-count", "color", "#fff"],
    [".bloat-profiles", "grid-template-columns", "1fr 1fr 1fr"],
    [".bloat-profile:not(.active)", "padding", "14px 16px"],
    [".bloat-profile:not(.active)", "background-color", W(0.03)],
    [".bloat-list", "row-gap", "4px"],
    [".bloat-row", "padding", "10px 12px"],
    [".bloat-row", "cursor", "pointer"],
    [".bloat-row.muted-row", "opacity", "0.45"],
    [".bloat-row.muted-row", "cursor", "default"],
    [".lang-banner", "background-color", "rgba(125,211,252,.06)"],
    [".lang-banner", "color", "#c4cad1"],
    [".lang-table", "background-color", "var(--color-surface-2)"],
    [
      ".lang-row:not(.lang-head)",
      "grid-template-columns",
      [
        "minmax(120px, .8fr)",
        "minmax(180px, 1.6fr)",
        "minmax(120px, .8fr)",
        "minmax(80px, .6fr)",
        "minmax(100px, .6fr)",
        "minmax(110px, .5fr)",
      ].join(" "),
    ],
    [".lang-row.lang-head", "font-size", "12px"],
    [".lang-row.lang-head", "background-color", W(0.03)],
    [".lang-code", "color", "#7dd3fc"],
    [".lang-actions .btn", "padding", "4px 10px"],
    [".lang-footnote", "color", "#9aa3ad"],
    [".lang-footnote", "margin-top", "12px"],
    [".lang-embed", "row-gap", "12px"],
  ],
  startup: [
    [".startup-toolbar", "margin-bottom", "18px"],
    [".startup-group", "border-radius", "12px"],
    [".startup-group", "overflow-x", "hidden"],
    [".startup-group-head", "background-color", W(0.02)],
    [".startup-group-count", "opacity", "0.55"],
    [".startup-row", "padding", "12px 14px"],
    [".startup-row + .startup-row", "border-top-color", "var(--border)"],
    [".startup-row.is-disabled", "opacity", "0.55"],
    [".startup-icon", "width", "36px"],
    [".startup-name", "font-size", "13.5px"],
    [".startup-detail", "text-transform", "uppercase"],
    [".startup-cmd", "font-family", "var(--font-mono)"],
    [".startup-cmd", "white-space", "nowrap"],
    [".startup-actions", "column-gap", "8px"],
    [".brokenlogin-table", "border-top-color", W(0.06)],
    [
      ".brokenlogin-row:not(.brokenlogin-head)",
      "grid-template-columns",
      "32px 28px minmax(180px, 1.4fr) minmax(140px, 1fr) minmax(160px, 1.1fr) minmax(180px, 1.4fr)",
    ],
    [".brokenlogin-row:not(.brokenlogin-head)", "min-height", "48px"],
    [".brokenlogin-head", "min-height", "36px"],
    [".brokenlogin-head", "background-color", W(0.03)],
    [".brokenlogin-group.open", "background-color", W(0.02)],
    [".brokenlogin-reason", "color", W(0.78)],
    [".brokenlogin-target", "color", W(0.7)],
    [".brokenlogin-details", "padding-left", "74px"],
    [".brokenlogin-details dl", "row-gap", "6px"],
    [".brokenlogin-details dd", "white-space", "pre-wrap"],
    [".brokenlogin-target-link", "color", "var(--accent)"],
    [".ctx-group-head", "margin", "14px 0 6px 4px"],
    [".ctx-group-head", "opacity", "0.55"],
    [".ctx-group", "row-gap", "6px"],
    [".ctx-group", "margin-bottom", "14px"],
    [".ctx-row", "padding", "10px 14px"],
    [".ctx-row", "border-radius", "8px"],
    [".ctx-row", "background-color", "var(--card)"],
    [".ctx-name", "font-weight", "600"],
    [".ctx-meta", "font-size", "11.5px"],
    [".ctx-meta", "margin-top", "2px"],
  ],
  performance: [
    [".perf-page .seg-tabs", "margin-top", "16px"],
    [".perf-page .seg-tabs", "margin-bottom", "12px"],
    [".perf-toolbar", "margin", "12px 0"],
    [".perf-toolbar input", "max-width", "360px"],
    [".perf-table-wrap", "background-color", "var(--bg-card)"],
    [".perf-table-wrap", "border-radius", "12px"],
    [".perf-table", "border-collapse", "collapse"],
    [".perf-table th:not(.active)", "color", "var(--text-2)"],
    [".perf-table th", "background-color", "var(--bg-2)"],
    [".perf-table th", "letter-spacing", ".06em"],
    [".perf-th-sortable.active", "color", "var(--text-0)"],
    [".perf-th-arrow", "font-size", "9px"],
    [".perf-th-arrow", "margin-left", "4px"],
    [".perf-table td", "padding", "10px 14px"],
    [".perf-table tbody tr + tr", "border-top-color", "var(--border)"],
    [".perf-actions", "white-space", "nowrap"],
    [".perf-actions .btn + .btn", "margin-left", "6px"],
    [".perf-app-cell .app-icon", "width", "24px"],
    [".perf-app-cell .app-icon", "border-radius", "6px"],
    [".perf-app-name", "max-width", "260px"],
    [".perf-app-path", "max-width", "320px"],
    [".perf-impact", "column-gap", "6px"],
    [".perf-impact-dot", "width", "7px"],
    [".perf-impact-high .perf-impact-dot.filled", "background-color", "#ef4444"],
    [".perf-impact-low .perf-impact-dot.filled", "background-color", "#22c55e"],
    [".perf-impact-low .perf-impact-dot:not(.filled)", "background-color", "var(--border)"],
    [".perf-impact-label", "text-transform", "capitalize"],
    [".perf-system-badge", "background-color", "#1f242b"],
    [".perf-system-badge", "cursor", "help"],
  ],
  "extensions, network, privacy and tweaks": [
    [".ext-row", "border-radius", "8px"],
    [".ext-row", "background-color", W(0.024)],
    [".ext-list", "row-gap", "6px"],
    [".ext-row-header", "padding", "10px 12px"],
    [".ext-row-desc", "-webkit-line-clamp", "2"],
    [".ext-row-chevron", "color", "var(--muted)"],
    [".ext-row-detail", "padding", "10px 12px 14px"],
    [".ext-row-detail", "background-color", W(0.02)],
    [".ext-detail-label", "text-transform", "uppercase"],
    [".ext-perm", "font-family", "var(--font-mono)"],
    [".ext-perm", "padding", "2px 8px"],
    [".ext-perm", "word-break", "break-all"],
    [".ext-row-actions", "margin-top", "10px"],
    [".net-table", "border-radius", "8px"],
    [".net-row", "grid-template-columns", "2fr 80px 100px 110px 80px"],
    [".net-row", "padding", "8px 12px"],
    [".privacy-row", "padding", "12px 14px"],
    [".privacy-row", "column-gap", "14px"],
    [".privacy-row", "background-color", W(0.024)],
    [".privacy-row-desc", "color", "var(--muted)"],
    [".tweaks-batch-summary", "margin", "8px 0 12px"],
    [".tweaks-batch-summary.ok", "border-top-color", "rgba(46,204,113,.35)"],
    [".tweaks-batch-summary.ok", "background-color", "rgba(46,204,113,.06)"],
    [".tweaks-batch-summary.mixed", "border-top-color", "rgba(245,165,36,.35)"],
    [".tweaks-batch-summary.fail", "background-color", "rgba(220,80,80,.07)"],
    [".tweaks-batch-failures", "padding-left", "18px"],
    [".tweaks-batch-failure-label", "font-weight", "500"],
  ],
  forensics: [
    [".forensics-page", "row-gap", "18px"],
    [".forensics-title", "font-size", "22px"],
    [".forensics-head-icon", "font-size", "24px"],
    [".forensics-subtitle", "margin-top", "6px"],
    [".forensics-filter", "width", "280px"],
    [".forensics-filter", "background-color", "var(--bg-2)"],
    [".forensics-notice", "max-width", "720px"],
    [".forensics-notice", "padding", "24px 28px"],
    [".forensics-notice", "border-radius", "14px"],
    [".forensics-notice-icon", "font-size", "36px"],
    [".forensics-notice h2", "font-size", "18px"],
    [".forensics-notice-rules", "padding-left", "18px"],
    [".forensics-state", "border-top-style", "dashed"],
    [".forensics-state", "padding", "32px"],
    [".forensics-state-error", "color", "var(--risky)"],
    [".forensics-grid", "row-gap", "28px"],
    [".forensics-category-heading", "font-size", "14px"],
    [".forensics-pillar-header", "padding-bottom", "8px"],
    [".forensics-pillar-desc", "max-width", "720px"],
    [".forensics-cards", "grid-template-columns", "repeat(auto-fill, minmax(280px, 1fr))"],
    [".forensics-card:not(.forensics-card-active)", "padding", "16px"],
    [".forensics-card:not(.forensics-card-active)", "cursor", "pointer"],
    [".forensics-card:not(.forensics-card-active) .forensics-card-icon", "width", "36px"],
    [".forensics-card:not(.forensics-card-active) .forensics-card-icon", "border-radius", "8px"],
    [".forensics-card:not(.forensics-card-active) .forensics-card-desc", "min-height", "36px"],
    [".forensics-card:not(.forensics-card-active) .forensics-card-desc", "opacity", "0.75"],
    [".forensics-badge-admin", "color", "#ffc580"],
    [".forensics-card-run", "padding", "6px 14px"],
    [".forensics-card-active", "grid-column-start", "1"],
    [".forensics-card-active", "grid-column-end", "-1"],
    [".forensics-card-active", "cursor", "default"],
    [".forensics-card-active", "box-shadow", "0 12px 32px rgba(0,0,0,.35)"],
    [".forensics-card-active .forensics-card-icon", "width", "44px"],
    [".forensics-card-active .forensics-card-title", "font-size", "18px"],
    [".forensics-card-active .forensics-card-desc", "display", "none"],
    [".forensics-card-close", "font-size", "16px"],
    [".forensics-card-results", "padding-top", "14px"],
    [".forensics-card-results .forensics-stats .btn", "padding", "4px 10px"],
    [".forensics-stats", "padding", "12px 22px"],
    [".forensics-stats", "column-gap", "16px"],
    [".forensics-badge-warn", "color", "#ffb84a"],
    [".forensics-records", "padding", "0 22px"],
    [".forensics-records", "overflow-y", "auto"],
    [".forensics-table th", "position", "sticky"],
    [".forensics-table th", "background-color", "#1a1a1f"],
    [".forensics-row", "border-bottom-color", W(0.04)],
    [".forensics-row", "cursor", "pointer"],
    [".forensics-table td", "vertical-align", "top"],
    [".forensics-time", "font-family", "var(--font-mono)"],
    [".forensics-row-expanded > td", "padding", "14px 18px"],
    [".forensics-row-expanded > td", "background-color", W(0.02)],
    [".forensics-fields", "row-gap", "10px"],
    [".forensics-fields", "column-gap", "22px"],
    [".forensics-fields dd", "font-size", "12px"],
    [".forensics-tier", "font-size", "9px"],
    [".forensics-tier", "padding", "1px 6px"],
    [".forensics-tier", "text-transform", "lowercase"],
    [".forensics-warnings", "margin", "12px 22px 18px"],
    [".forensics-path-actions", "margin-left", "8px"],
    [".forensics-path-btn", "padding", "2px 6px"],
    [".forensics-path-btn", "background-color", W(0.04)],
  ],
  "audit log and recovery": [
    [".audit-table", "row-gap", "2px"],
    [".audit-row", "grid-template-columns", "180px 140px minmax(0, 1fr) 110px 80px"],
    [".audit-row:not(.audit-head):not(.audit-failed)", "background-color", W(0.02)],
    [".audit-row:not(.audit-head):not(.audit-failed)", "border-top-color", W(0.04)],
    [".audit-head", "background-color", "transparent"],
    [".audit-head", "font-size", "12px"],
    [".audit-head", "color", "var(--muted)"],
    // A failed line is tinted pink.
    [".audit-failed", "background-color", "rgba(255,92,138,.06)"],
    [".audit-failed", "border-top-color", "rgba(255,92,138,.18)"],
    [".audit-target", "font-family", "var(--font-mono)"],
    [".audit-target", "white-space", "nowrap"],
    [".recovery-list", "row-gap", "6px"],
    [".recovery-row", "padding", "10px 14px"],
    [".recovery-row", "border-radius", "var(--radius-md)"],
    [".recovery-row-name", "font-size", "13px"],
    [".recovery-row-meta", "font-size", "11.5px"],
    [".recovery-row-actions", "column-gap", "8px"],
    [".recovery-callout", "padding", "16px 18px"],
    [".recovery-callout", "column-gap", "14px"],
    [".recovery-callout-icon", "font-size", "26px"],
    [".recovery-callout-title", "font-size", "13.5px"],
  ],
  "ai insights": [
    [".ai-status-row", "grid-template-columns", "repeat(auto-fill, minmax(180px, 1fr))"],
    [".ai-status-row", "margin-bottom", "16px"],
    [".ai-status-card", "padding", "12px 14px"],
    [
      ".ai-status-card",
      "background-image",
      "linear-gradient(135deg, rgba(124,156,255,.08), rgba(164,116,255,.04))",
    ],
    [".ai-status-icon", "width", "36px"],
    [".ai-status-icon", "border-radius", "10px"],
    [".ai-status-label", "font-size", "10px"],
    [".ai-status-value", "white-space", "nowrap"],
    [".ai-preset-grid", "grid-template-columns", "repeat(auto-fill, minmax(280px, 1fr))"],
    [".ai-preset-card:not(.active):not(:disabled)", "padding", "14px 16px"],
    [".ai-preset-card:not(.active):not(:disabled)", "border-radius", "14px"],
    [".ai-preset-card:not(.active):not(:disabled)", "border-top-color", W(0.07)],
    [".ai-preset-icon", "width", "38px"],
    [".ai-preset-card.active", "border-top-color", "rgba(124,156,255,.5)"],
    [
      ".ai-preset-card.active",
      "box-shadow",
      "0 0 0 1px rgba(124,156,255,.18), 0 14px 32px -16px rgba(124,156,255,.45)",
    ],
    [".ai-preset-card:disabled", "opacity", "0.55"],
    [".ai-ask-card", "padding", "14px"],
    [".ai-ask-card", "background-color", W(0.02)],
    [".ai-ask-card .ai-textarea", "background-color", "transparent"],
    [".ai-ask-card .ai-textarea", "border-top-width", "0px"],
    [".ai-ask-card .ai-textarea", "line-height", "21.6px"],
    [".ai-ask-card .ai-textarea", "resize", "vertical"],
    ['.ai-textarea[data-sample="plain"]', "padding", "10px 12px"],
    ['.ai-textarea[data-sample="plain"]', "background-color", W(0.04)],
    ['.ai-textarea[data-sample="plain"]', "border-radius", "8px"],
    [".ai-ask-footer", "border-top-color", W(0.05)],
    [".ai-ask-footer", "padding-top", "10px"],
    [".ai-answer-card", "padding", "18px 22px"],
    [".ai-answer-card", "line-height", "22.4px"],
    [".ai-answer-card", "border-top-color", "rgba(124,156,255,.18)"],
  ],
  settings: [
    [".settings-page", "row-gap", "18px"],
    [".settings-card", "padding", "22px 24px"],
    [".settings-card", "border-radius", "14px"],
    [".settings-card", "background-color", "var(--card)"],
    [".settings-card-head", "margin-bottom", "18px"],
    [".settings-card-icon", "width", "40px"],
    [".settings-card-icon", "font-size", "20px"],
    [".settings-card-title", "font-size", "15px"],
    [".settings-card-title", "letter-spacing", ".01em"],
    [".settings-card-desc", "color", "var(--muted)"],
    [".settings-card-body", "row-gap", "14px"],
    // Form rows: padded 12 px with a top hairline, none on the first.
    [".settings-card-body > .form-row:first-child", "padding", "12px 0"],
    [".settings-card-body > .form-row:first-child", "border-top-width", "0px"],
    [".settings-card-body > .form-row:first-child", "border-bottom-width", "0px"],
    [".settings-card-body > .form-row + .form-row", "border-top-width", "1px"],
    [".settings-card-body > .form-row + .form-row", "border-top-color", "var(--glass-border)"],
    [".settings-card .seg-btn", "font-size", "13px"],
    [".settings-card .seg-btn", "padding", "6px 12px"],
    [".setting-label", "color", "var(--text-1)"],
    [".setting-label", "margin-bottom", "4px"],
    [".setting-help", "line-height", "18.6px"],
    [".setting-help code", "background-color", W(0.06)],
    [".setting-actions", "column-gap", "10px"],
    [".setting-actions", "margin-top", "12px"],
    [".settings-about", "column-gap", "18px"],
    [".settings-about-mark", "width", "56px"],
    [".settings-about-mark", "border-radius", "14px"],
    [".settings-about-mark", "font-size", "26px"],
    [".settings-about-mark", "font-weight", "800"],
    [".settings-about-name", "font-size", "17px"],
    [".settings-about-stats", "align-items", "flex-end"],
    [".settings-status", "padding", "10px 12px"],
    [".settings-status", "background-image", "var(--glass-bg)"],
    [".settings-status code", "background-color", "var(--bg-2)"],
    [".ignore-paths", "row-gap", "10px"],
    [".ignore-paths-entry", "column-gap", "8px"],
    [".ignore-paths-empty", "border-top-style", "dashed"],
    [".ignore-paths-empty", "border-radius", "var(--radius-md)"],
    [".ignore-paths-list", "row-gap", "4px"],
    [".ignore-paths-item", "padding", "8px 10px"],
    [".ignore-paths-item", "background-color", "var(--bg-2)"],
    [".ignore-paths-item", "border-radius", "var(--radius-sm)"],
    [".ignore-paths-path", "font-family", "var(--font-mono)"],
    [".ignore-paths-path", "white-space", "nowrap"],
  ],
};

test("every family computes the values that carry its look", GUARD, async () => {
  const { page, errors } = await openShell();
  // Every sample as wide as the content column of a 1280 px window.
  await mount(page, galleryHtml(1), CONTENT_COLUMN);
  const wrong = [];
  for (const [family, rows] of Object.entries(LOOKS)) {
    for (const row of await computedRows(page, rows)) {
      if (row.actual !== row.wanted) wrong.push({ family, ...row });
    }
  }
  assert.deepEqual(wrong, []);
  assert.deepEqual(errors, []);
  await page.close();
});

// Hovering one element restyles it or a part of it, per family sample:
// [hover, property, expected, the part read (default: the hovered element)].
const HOVERS = {
  health: [
    [".health-card.has-action", "border-top-color", "rgba(108,140,255,.5)"],
    [".health-card.has-action", "color", "var(--accent)", ".health-card-action"],
    [".health-card.has-action", "transform", "translateX(4px)", ".health-card-action-arrow"],
    [".health-card.health-ok", "border-top-color", "var(--glass-border-hover)"],
    [".health-card.health-ok", "transform", "translateY(-1px)"],
    [".health-resolve-warn", "background-color", "rgba(124,156,255,.08)"],
    [".health-resolve-warn", "border-top-color", "rgba(124,156,255,.25)"],
    [".health-resolve-warn", "transform", "translateX(1px)"],
    [".health-resolve-warn", "color", W(0.7), ".health-resolve-warn .health-resolve-arrow"],
    [".health-bucket-cta", "background-color", "rgba(124,156,255,.12)"],
  ],
  maintenance: [[".maint-card:not(.is-running)", "transform", "translateY(-1px)"]],
  updates: [
    [".upd-source-pill:not(.active)", "opacity", "0.85"],
    [".drv-row", "border-top-color", "var(--border-strong)"],
  ],
  apps: [
    [".apps-row:not(.selected)", "background-color", W(0.024)],
    [".uninstaller-chip:not(.active)", "color", "var(--fg)"],
    [".bloat-profile:not(.active)", "background-color", W(0.06)],
    [".bloat-row:not(.muted-row)", "background-color", W(0.05)],
  ],
  startup: [[".startup-row", "background-color", "rgba(108,140,255,.04)"]],
  performance: [
    [".perf-th-sortable:not(.active)", "color", "var(--text-0)"],
    [".perf-table tbody tr", "background-color", "var(--bg-2)"],
  ],
  privacy: [[".ext-row-header", "background-color", W(0.03)]],
  forensics: [
    [".forensics-card:not(.forensics-card-active)", "transform", "translateY(-2px)"],
    [".forensics-card-active", "transform", "none"],
    [".forensics-path-btn", "border-top-color", "var(--accent)"],
    [".forensics-row", "background-color", W(0.03)],
  ],
  audit: [[".recovery-row", "background-color", "var(--bg-card-hover)"]],
  ai: [
    [".ai-preset-card:not(.active):not(:disabled)", "border-top-color", "rgba(124,156,255,.36)"],
    [".ai-preset-card:disabled", "border-top-color", W(0.07)],
  ],
  settings: [
    [".settings-card", "border-top-color", "var(--glass-border-hover)"],
    [".ignore-paths-item", "border-top-color", "var(--border-strong)"],
  ],
};

test("hovered elements take their hover look", GUARD, async () => {
  const { page, errors } = await openShell();
  const wrong = [];
  for (const [family, rows] of Object.entries(HOVERS)) {
    await mount(page, SAMPLES[family], "display: flex; flex-direction: column; gap: 10px;");
    for (const [hover, property, expected, read = hover] of rows) {
      await page.mouse.move(0, 0);
      await page.locator(`#u2-gallery ${hover}`).first().hover({ force: true });
      await settled(page);
      const [row] = await computedRows(page, [[read, property, expected]]);
      if (row.actual !== row.wanted) wrong.push({ family, hover, ...row });
    }
  }
  assert.deepEqual(wrong, []);
  assert.deepEqual(errors, []);
  await page.close();
});

// Shares of the accent follow the chosen accent: [selector, property, value of hex].
const mix = (hex, share) => `color-mix(in srgb, ${hex} ${share}%, transparent)`;
const ACCENT_SHARES = [
  [".boot-offender-total", "color", (a) => a],
  [
    ".boot-trend-main",
    "background-image",
    (a) => `linear-gradient(90deg, ${a}, color-mix(in srgb, ${a} 75%, white))`,
  ],
  [".health-card-action", "color", (a) => mix(a, 85)],
  [".upd-source-pill.active", "border-top-color", (a) => a],
  [".upd-source-pill.active .upd-count", "background-color", (a) => a],
  [".uninstaller-chip.active", "background-color", (a) => mix(a, 18)],
  [".uninstaller-chip.active", "border-top-color", (a) => mix(a, 55)],
  [
    ".uninstaller-chip.active .uninstaller-chip-count",
    "background-color",
    (a) => mix(a, 35),
  ],
  [".bloat-profile.active", "border-top-color", (a) => a],
  [".bloat-profile.active", "background-color", (a) => mix(a, 14)],
  [".boot-legend .legend-main", "background-color", (a) => a],
  [".drift-line.added", "background-color", (a) => mix(a, 10)],
  [
    ".recovery-callout",
    "background-image",
    (a) => `linear-gradient(180deg, color-mix(in srgb, ${a} 12%, var(--bg-card)), var(--bg-card))`,
  ],
  [
    ".settings-card-icon",
    "background-image",
    (a) => `linear-gradient(135deg, ${mix(a, 22)}, ${mix(a, 8)})`,
  ],
  [".settings-card-icon", "border-top-color", (a) => mix(a, 30)],
  [".settings-about-mark", "background-image", (a) => `linear-gradient(135deg, ${a}, #4ea8ff)`],
  [
    ".settings-about-mark",
    "box-shadow",
    (a) => `0 6px 18px ${mix(a, 30)}`,
  ],
  [".brokenlogin-target-link", "color", (a) => a],
];

test("the shares of the accent follow the chosen accent", GUARD, async () => {
  for (const [accent, hex] of [
    ["amber", "#f1a93b"],
    ["rose", "#ff5c8a"],
  ]) {
    const { page, errors } = await openShell({ accent });
    await mount(page, galleryHtml(1), CONTENT_COLUMN);
    await assertRows(
      page,
      ACCENT_SHARES.map(([selector, property, of]) => [selector, property, of(hex)]),
      accent,
    );
    assert.deepEqual(errors, []);
    await page.close();
  }
});

// Boxes of the three buckets, relative to the buckets' grid.
const bucketBoxes = (page) =>
  page.evaluate(() => {
    const box = (cls) => document.querySelector(`#u2-gallery .${cls}`).getBoundingClientRect();
    return Object.fromEntries(
      ["counts", "privacy", "resolve"].map((name) => {
        const r = box(`health-bucket-${name}`);
        return [name, { left: r.left, right: r.right, top: r.top, bottom: r.bottom }];
      }),
    );
  });

test("the health buckets stack into one column at 1100 px and below", GUARD, async () => {
  const { page, errors } = await openShell({ width: 1101 });
  await mount(page, SAMPLES.health);

  // Above the breakpoint: counts over privacy on the left, resolve over both rows.
  let b = await bucketBoxes(page);
  assert.equal(b.counts.left, b.privacy.left);
  assert.ok(b.counts.bottom < b.privacy.top, JSON.stringify(b));
  assert.ok(b.resolve.left > b.counts.right, JSON.stringify(b));
  assert.equal(b.resolve.top, b.counts.top);
  assert.equal(b.resolve.bottom, b.privacy.bottom);
  // The left column is at least 220 px; the right takes 1.6 shares.
  assert.ok(b.counts.right - b.counts.left >= 220);
  assert.ok(b.resolve.right - b.resolve.left > b.counts.right - b.counts.left);

  await page.setViewportSize({ width: 1100, height: 920 });
  b = await bucketBoxes(page);
  assert.equal(b.counts.left, b.privacy.left);
  assert.equal(b.privacy.left, b.resolve.left);
  assert.equal(b.counts.right, b.resolve.right);
  assert.ok(b.counts.bottom < b.privacy.top && b.privacy.bottom < b.resolve.top, JSON.stringify(b));
  assert.deepEqual(errors, []);
  await page.close();
});

test("the score marker sits on the score and slides when it changes", GUARD, async () => {
  const { page, errors } = await openShell();
  await mount(page, SAMPLES.health);
  const place = (score) =>
    page.evaluate((s) => {
      const marker = document.querySelector("#u2-gallery .health-pmh-bar-marker");
      marker.style.left = `${s}%`;
    }, score);
  const geometry = () =>
    page.evaluate(() => {
      const q = (s) => document.querySelector(`#u2-gallery ${s}`).getBoundingClientRect();
      const track = q(".health-pmh-bar-track");
      const pin = q(".health-pmh-bar-marker");
      const label = q(".health-pmh-bar-marker-label");
      const poor = q(".health-pmh-bar-zone-poor");
      const moderate = q(".health-pmh-bar-zone-moderate");
      return {
        trackLeft: track.left,
        trackWidth: track.width,
        pinCentre: pin.left + pin.width / 2,
        pinTop: pin.top,
        labelCentre: label.left + label.width / 2,
        labelTop: label.top,
        poorEnd: poor.right,
        moderateStart: moderate.left,
        zones: [poor.width, moderate.width, q(".health-pmh-bar-zone-healthy").width],
      };
    });

  await place(49);
  await finishMotion(page);
  let g = await geometry();
  // Zones of 49, 25 and 26 % of the track.
  assert.deepEqual(
    g.zones.map((w) => Math.round((w / g.trackWidth) * 1000) / 10),
    [49, 25, 26],
  );
  // At 49 % the pin's centre is the border between the poor and moderate zones.
  assert.equal(g.poorEnd, g.moderateStart);
  assert.ok(Math.abs(g.pinCentre - g.poorEnd) < 0.5, JSON.stringify(g));
  // The value label is centred over the pin, 22 px above its top.
  assert.ok(Math.abs(g.labelCentre - g.pinCentre) < 0.5, JSON.stringify(g));
  assert.ok(Math.abs(g.labelTop - (g.pinTop - 22)) < 0.01, JSON.stringify(g));

  // A new score starts a transition of `left` over .6 s with the standard easing.
  await place(80);
  const running = await page.evaluate(() =>
    document
      .getAnimations()
      .filter((a) => a instanceof CSSTransition && a.transitionProperty === "left")
      .map((a) => {
        const t = a.effect.getTiming();
        return { duration: t.duration, easing: t.easing };
      }),
  );
  assert.deepEqual(running, [{ duration: 600, easing: "cubic-bezier(0.2, 0.8, 0.2, 1)" }]);
  await finishMotion(page);
  g = await geometry();
  assert.ok(Math.abs(g.pinCentre - (g.trackLeft + 0.8 * g.trackWidth)) < 0.5, JSON.stringify(g));
  assert.deepEqual(errors, []);
  await page.close();
});

test("the apps grid scrolls sideways in its box and keeps its head in view", GUARD, async () => {
  const { page, errors } = await openShell({ width: 1024, height: 760 });
  // The content column of a 1024 px window: right of the sidebar, in the content padding.
  await mount(page, appsGridHtml(40), CONTENT_COLUMN);
  const state = () =>
    page.evaluate(() => {
      const box = document.querySelector("#u2-gallery .apps-grid");
      const head = box.querySelector(".apps-grid-head");
      const b = box.getBoundingClientRect();
      const h = head.getBoundingClientRect();
      const cs = getComputedStyle(box);
      // What the user sees at the middle of the head's visible stretch.
      const hit = document.elementFromPoint(b.left + b.width / 2, h.top + h.height / 2);
      return {
        boxWidth: box.clientWidth,
        scrollWidth: box.scrollWidth,
        headWidth: h.width,
        headTopOffset: h.top - b.top - parseFloat(cs.borderTopWidth),
        scrollbar: getComputedStyle(box, "::-webkit-scrollbar").height,
        headVisible: head.contains(hit),
        canScrollDown: box.scrollHeight > box.clientHeight,
      };
    });
  let s = await state();
  assert.equal(s.headWidth, 960);
  assert.ok(s.boxWidth < 960 && s.scrollWidth >= 960, JSON.stringify(s));
  assert.equal(s.scrollbar, "8px");
  assert.ok(s.canScrollDown, JSON.stringify(s));

  await page.evaluate(() => {
    const box = document.querySelector("#u2-gallery .apps-grid");
    box.scrollLeft = 200;
    box.scrollTop = 400;
  });
  s = await state();
  assert.equal(s.headTopOffset, 0);
  assert.ok(s.headVisible, JSON.stringify(s));
  assert.equal(
    await page.evaluate(() => document.querySelector("#u2-gallery .apps-grid").scrollLeft),
    200,
  );
  assert.deepEqual(errors, []);
  await page.close();
});

// Tier -> its text colour and fill.
const TIERS = [
  ["public", "#6ad48b", "rgba(80,200,120,.12)"],
  ["path", "#82b3f5", "rgba(100,160,240,.12)"],
  ["network-identifier", "#82b3f5", "rgba(100,160,240,.12)"],
  ["device-identifier", "#e0bd5c", "rgba(220,180,80,.12)"],
  ["user-text", "#e0bd5c", "rgba(220,180,80,.12)"],
  ["secret-metadata", "#f08080", "rgba(240,100,100,.12)"],
];

test("an expanded forensic record shows its fields with their tier pills", GUARD, async () => {
  const { page, errors } = await openShell();
  await mount(page, SAMPLES.forensics);
  await assertRows(
    page,
    TIERS.flatMap(([tier, color, fill]) => [
      [`.forensics-tier-${tier}`, "color", color],
      [`.forensics-tier-${tier}`, "background-color", fill],
      [`.forensics-tier-${tier}`, "border-top-color", fill.replace(".12)", ".3)")],
    ]),
    "tiers",
  );
  const layout = await page.evaluate(() => {
    const fields = [...document.querySelectorAll("#u2-gallery .forensics-field")];
    const tops = new Set(fields.map((f) => f.getBoundingClientRect().top));
    const gaps = fields.map((f) => {
      const dt = f.querySelector("dt");
      const range = document.createRange();
      range.selectNodeContents(dt.firstChild);
      const term = range.getBoundingClientRect();
      return f.querySelector(".forensics-tier").getBoundingClientRect().left - term.right;
    });
    return {
      count: fields.length,
      rows: tops.size,
      narrowest: Math.min(...fields.map((f) => f.getBoundingClientRect().width)),
      gaps: [...new Set(gaps.map((g) => Math.round(g)))],
    };
  });
  // Six fields in columns of at least 280 px, each pill 8 px after its term.
  assert.equal(layout.count, 6);
  assert.ok(layout.rows < 6, JSON.stringify(layout));
  assert.ok(layout.narrowest >= 280, JSON.stringify(layout));
  assert.deepEqual(layout.gaps, [8]);
  assert.deepEqual(errors, []);
  await page.close();
});

test("the maintenance log is a sheet; confirmations keep their look", GUARD, async () => {
  const { page, errors } = await openShell();
  const measure = (selector) =>
    page.evaluate((s) => {
      const el = document.querySelector(`#u2-gallery ${s}`);
      const r = el.getBoundingClientRect();
      const cs = getComputedStyle(el);
      return {
        left: r.left,
        right: r.right,
        top: r.top,
        bottom: r.bottom,
        width: r.width,
        radius: cs.borderTopLeftRadius,
        padding: cs.padding,
        borderLeft: cs.borderLeftWidth,
        borderTop: cs.borderTopWidth,
      };
    }, selector);

  for (const [width, expected] of [
    [1280, 820],
    [800, 736],
  ]) {
    await page.setViewportSize({ width, height: 900 });
    await mount(page, LOG_SHEET);
    await finishMotion(page);
    const m = await measure(".maint-log-modal");
    const { left, ...placed } = m;
    assert.equal(left, width - expected);
    assert.deepEqual(
      placed,
      {
        right: width,
        top: 0,
        bottom: 900,
        width: expected,
        radius: "0px",
        padding: "0px",
        borderLeft: "1px",
        borderTop: "0px",
      },
      `${width}`,
    );
    // The log pane fills the body.
    const pane = await measure(".maint-log-body .log-pane");
    assert.equal(pane.bottom, 900 - 18);
  }

  await page.setViewportSize({ width: 1280, height: 900 });
  await mount(page, CONFIRMATION);
  await finishMotion(page);
  const plain = await measure(".confirm-modal");
  assert.equal(plain.width, 440);
  assert.equal(plain.radius, "18px");
  assert.equal(plain.padding, "22px 22px 18px");
  assert.equal((plain.left + plain.right) / 2, 640);
  assert.deepEqual(errors, []);
  await page.close();
});

// The whole gallery, as tall as it is, in a 1280 x 920 window.
test("gallery of the system and application families (dark, 1280 x 920)", GUARD, async (t) => {
  const { page, errors } = await openShell({ width: 1280, height: 920 });
  await mount(page, galleryHtml(), WHOLE_PAGE);
  await settled(page);
  const shot = await page.screenshot({ animations: "disabled", fullPage: true });
  await matchBaseline(t, page, shot, "system-styles-1280x920-dark.png");
  assert.deepEqual(errors, []);
  await page.close();
});
