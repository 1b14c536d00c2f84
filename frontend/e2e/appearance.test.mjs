// Themes, accents and design tokens as Chromium computes them on the running shell.
// Preferences change the way the Settings screen changes them: the record is stored
// under "corvantix:prefs" and the window event "corvantix:prefs" is sent.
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

async function openShell() {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  await page.addInitScript(() => localStorage.clear());
  await skipFirstStartNotices(page);
  await page.goto(testHost().url);
  await page.locator(".sidebar").waitFor();
  await settled(page);
  return { page, errors };
}

async function changePreferences(page, prefs) {
  await page.evaluate((record) => {
    localStorage.setItem("corvantix:prefs", JSON.stringify(record));
    window.dispatchEvent(new Event("corvantix:prefs"));
  }, prefs);
}

// Colour changes run as transitions; values are read once they have ended.
const settled = (page) =>
  page.waitForFunction(() => !document.getAnimations().some((a) => a instanceof CSSTransition));

const rootState = (page) =>
  page.evaluate(() => ({
    theme: document.documentElement.getAttribute("data-theme"),
    accent: getComputedStyle(document.documentElement).getPropertyValue("--accent").trim(),
  }));

/**
 * For each [token, property, expected]: the computed `property` of an element styled
 * with var(token) beside that of one styled with the expected value itself, so both
 * go through the same parsing and serialisation.
 */
function resolveTokens(page, rows) {
  return page.evaluate((list) => {
    const probe = () => {
      const el = document.createElement("div");
      el.style.position = "absolute";
      el.style.visibility = "hidden";
      document.body.append(el);
      return el;
    };
    const viaToken = probe();
    const viaValue = probe();
    const out = list.map(([token, property, expected]) => {
      viaToken.style.setProperty(property, `var(${token})`);
      viaValue.style.setProperty(property, expected);
      const actual = getComputedStyle(viaToken).getPropertyValue(property);
      const wanted = getComputedStyle(viaValue).getPropertyValue(property);
      viaToken.style.removeProperty(property);
      viaValue.style.removeProperty(property);
      return { token, actual, wanted };
    });
    viaToken.remove();
    viaValue.remove();
    return out;
  }, rows);
}

// How Chromium computes a colour value written out.
const colourOf = (page, value) =>
  page.evaluate((v) => {
    const el = document.createElement("div");
    el.style.color = v;
    document.body.append(el);
    const out = getComputedStyle(el).color;
    el.remove();
    return out;
  }, value);

// token, property it is read through, dark value, light value (absent: the same).
const TOKENS = [
  ["--bg-0", "color", "#0b0d12", "#f4f6fb"],
  ["--bg-1", "color", "#11141b", "#ffffff"],
  ["--bg-2", "color", "#161a23", "#f7f8fc"],
  ["--bg-3", "color", "#1d2230", "#eef0f7"],
  ["--bg-card", "color", "rgba(255,255,255,.025)", "rgba(255,255,255,.92)"],
  ["--bg-card-hover", "color", "rgba(255,255,255,.045)", "rgba(245,247,252,.96)"],
  ["--border", "color", "rgba(255,255,255,.06)", "rgba(15,23,42,.08)"],
  ["--border-strong", "color", "rgba(255,255,255,.12)", "rgba(15,23,42,.16)"],
  ["--text-0", "color", "#f5f7fb", "#0b1220"],
  ["--text-1", "color", "#c9cfdc", "#1f2a3d"],
  ["--text-2", "color", "#8b93a7", "#56607a"],
  ["--text-3", "color", "#5b6378", "#828a9d"],
  ["--accent-2", "color", "#a474ff"],
  ["--accent-3", "color", "#50c8dc"],
  ["--accent-grad", "background-image", "linear-gradient(135deg, #7c9cff 0%, #a474ff 100%)"],
  ["--accent-grad-cool", "background-image", "linear-gradient(135deg, #7c9cff 0%, #50c8dc 100%)"],
  [
    "--accent-glow",
    "box-shadow",
    "0 0 0 1px rgba(124,156,255,.18), 0 18px 48px -16px rgba(124,156,255,.55)",
    "0 0 32px rgba(124,92,255,.25)",
  ],
  ["--safe", "color", "#7ee8a3"],
  ["--review", "color", "#ffb86b"],
  ["--risky", "color", "#ff8fb1"],
  [
    "--shadow-1",
    "box-shadow",
    "0 1px 2px rgba(0,0,0,.25), 0 8px 24px rgba(0,0,0,.35)",
    "0 1px 2px rgba(15,23,42,.06), 0 8px 20px rgba(15,23,42,.08)",
  ],
  ["--shadow-2", "box-shadow", "0 12px 48px rgba(0,0,0,.55)", "0 12px 40px rgba(15,23,42,.18)"],
  [
    "--glass-bg",
    "background-image",
    "linear-gradient(180deg, rgba(40,46,64,.55) 0%, rgba(28,32,44,.65) 100%)",
    "linear-gradient(180deg, rgba(255,255,255,.92) 0%, rgba(248,250,254,.95) 100%)",
  ],
  [
    "--glass-bg-hover",
    "background-image",
    "linear-gradient(180deg, rgba(50,58,82,.7) 0%, rgba(36,42,58,.78) 100%)",
    "linear-gradient(180deg, #ffffff 0%, rgba(244,247,252,1) 100%)",
  ],
  ["--glass-border", "color", "rgba(255,255,255,.06)", "rgba(15,23,42,.08)"],
  ["--glass-border-hover", "color", "rgba(255,255,255,.14)", "rgba(15,23,42,.16)"],
  [
    "--glass-inner",
    "box-shadow",
    "inset 0 1px 0 rgba(255,255,255,.06)",
    "inset 0 1px 0 rgba(255,255,255,.9)",
  ],
  ["--radius-sm", "border-top-left-radius", "8px"],
  ["--radius-md", "border-top-left-radius", "12px"],
  ["--radius-lg", "border-top-left-radius", "18px"],
  ["--radius-xl", "border-top-left-radius", "24px"],
  ["--radius-3", "border-top-left-radius", "12px"],
  ["--space-1", "padding-left", "4px"],
  ["--space-2", "padding-left", "8px"],
  ["--space-3", "padding-left", "12px"],
  ["--space-4", "padding-left", "16px"],
  ["--space-5", "padding-left", "24px"],
  ["--space-6", "padding-left", "32px"],
  ["--space-7", "padding-left", "48px"],
  ["--ease", "transition-timing-function", "cubic-bezier(.2, .8, .2, 1)"],
  ["--dur-fast", "transition-duration", ".12s"],
  ["--dur", "transition-duration", ".18s"],
  ["--dur-slow", "transition-duration", ".28s"],
  ["--sidebar-w", "padding-left", "248px"],
  [
    "--font-mono",
    "font-family",
    'ui-monospace, SFMono-Regular, "Cascadia Mono", Consolas, "Courier New", monospace',
  ],
];

// Alias -> the token whose values it carries.
const ALIASES = {
  "--mono": "--font-mono",
  "--text": "--text-1",
  "--fg": "--text-1",
  "--muted": "--text-2",
  "--text-muted": "--text-2",
  "--color-text-muted": "--text-2",
  "--color-text": "--text-0",
  "--card": "--bg-card",
  "--color-surface-1": "--bg-card",
  "--color-surface-2": "--bg-2",
  "--color-border": "--border",
  "--surface-1": "--bg-1",
  "--surface-2": "--bg-2",
};

const ALL_TOKENS = [
  ...TOKENS,
  ...Object.entries(ALIASES).map(([alias, target]) => {
    const [, ...rest] = TOKENS.find(([token]) => token === target);
    return [alias, ...rest];
  }),
];

function expectedIn(theme) {
  return ALL_TOKENS.map(([token, property, dark, light]) => [
    token,
    property,
    theme === "light" && light !== undefined ? light : dark,
  ]);
}

test("every token has its value in the dark and the light theme", GUARD, async () => {
  const { page, errors } = await openShell();
  for (const theme of ["dark", "light"]) {
    await changePreferences(page, { theme });
    assert.equal((await rootState(page)).theme, theme);
    const resolved = await resolveTokens(page, expectedIn(theme));
    const wrong = resolved.filter((r) => r.actual !== r.wanted);
    assert.deepEqual(wrong, [], `${theme}: ${JSON.stringify(wrong)}`);
    // Native controls and scrollbars follow the theme; form fields stay dark.
    const schemes = await page.evaluate(() => ({
      root: getComputedStyle(document.documentElement).colorScheme,
      input: getComputedStyle(document.querySelector(".sidebar-search-input")).colorScheme,
    }));
    assert.deepEqual(schemes, { root: theme, input: "dark" });
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test("the accent is the chosen colour; the sheet's own is its fallback", GUARD, async () => {
  const { page, errors } = await openShell();
  const accentOf = async () =>
    (await resolveTokens(page, [["--accent", "color", "red"]]))[0].actual;

  // accent id -> the colour the page takes; an unknown id falls back to violet.
  const cases = [
    ["violet", "#7c5cff"],
    ["blue", "#4ea8ff"],
    ["green", "#2ed573"],
    ["amber", "#f1a93b"],
    ["rose", "#ff5c8a"],
    ["teal", "#7c5cff"],
  ];
  for (const [accent, hex] of cases) {
    await changePreferences(page, { accent });
    assert.equal(await accentOf(), await colourOf(page, hex), accent);
    assert.equal(
      await page.evaluate(() => document.documentElement.getAttribute("data-accent")),
      accent,
    );
    // The gradient keeps its fixed stops whatever the accent.
    const [grad] = await resolveTokens(page, [
      ["--accent-grad", "background-image", "linear-gradient(135deg, #7c9cff 0%, #a474ff 100%)"],
    ]);
    assert.equal(grad.actual, grad.wanted, accent);
  }
  // Without the inline property the sheet's own value shows.
  await page.evaluate(() => document.documentElement.style.removeProperty("--accent"));
  assert.equal(await accentOf(), await colourOf(page, "#7c9cff"));
  assert.deepEqual(errors, []);
  await page.close();
});

// What every visible element of the frame computes, to tell that a change reached it,
// and whether it is an element that was there when `markFrame` ran.
const frameLook = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll(".app-frame, .app-frame *")]
      .filter((el) => el.getClientRects().length > 0)
      .map((el) => ({
        what: `${el.tagName.toLowerCase()}.${el.className}`,
        kept: el.__marked === true,
        color: getComputedStyle(el).color,
      })),
  );
const markFrame = (page) =>
  page.evaluate(() => {
    for (const el of document.querySelectorAll(".app-frame, .app-frame *")) el.__marked = true;
  });

test("theme and accent changes restyle the whole page at once, without reload", GUARD, async () => {
  const { page, errors } = await openShell();
  await page.evaluate(() => {
    window.__sameDocument = true;
  });
  const frameBackground = () =>
    page.evaluate(() => getComputedStyle(document.querySelector(".app-frame")).backgroundColor);
  const focusRing = async () => {
    await page.locator(".sidebar-search-input").focus();
    await settled(page);
    const ring = await page.evaluate(
      () => getComputedStyle(document.querySelector(".sidebar-search-input")).boxShadow,
    );
    await page.locator(".sidebar-search-input").blur();
    await settled(page);
    return ring;
  };
  // The search box's focus ring: 2 px of the accent at 25 %.
  const ringOf = (hex) =>
    page.evaluate((h) => {
      const el = document.createElement("div");
      el.style.boxShadow = `0 0 0 2px color-mix(in srgb, ${h} 25%, transparent)`;
      document.body.append(el);
      const out = getComputedStyle(el).boxShadow;
      el.remove();
      return out;
    }, hex);

  // The window background beneath everything, per theme.
  const BG_0 = { dark: "#0b0d12", light: "#f4f6fb" };
  // Each step: the stored preferences, the system's colour scheme, what shows.
  const steps = [
    { prefs: { theme: "light", accent: "amber" }, system: "dark", theme: "light", hex: "#f1a93b" },
    { prefs: { theme: "dark", accent: "rose" }, system: "dark", theme: "dark", hex: "#ff5c8a" },
    { prefs: { theme: "auto", accent: "green" }, system: "light", theme: "light", hex: "#2ed573" },
    { prefs: { theme: "auto", accent: "blue" }, system: "dark", theme: "dark", hex: "#4ea8ff" },
  ];
  await markFrame(page);
  let previous = await frameLook(page);
  for (const step of steps) {
    const label = JSON.stringify(step.prefs);
    await page.emulateMedia({ colorScheme: step.system });
    await changePreferences(page, step.prefs);
    await settled(page);
    assert.deepEqual(await rootState(page), { theme: step.theme, accent: step.hex }, label);
    assert.equal(await frameBackground(), await colourOf(page, BG_0[step.theme]), label);

    // Every visible element of the frame took the new text colour, and each is the
    // element it was: nothing was drawn anew.
    const now = await frameLook(page);
    assert.deepEqual(
      now.map((e) => [e.what, e.kept]),
      previous.map((e) => [e.what, true]),
      label,
    );
    // Primary and danger buttons have one text colour in both themes, by design.
    const unchanged = now.filter(
      (e, i) => e.color === previous[i].color && !/^button\.btn (primary|danger)\b/.test(e.what),
    );
    assert.deepEqual(unchanged, [], label);
    previous = now;
    // The accent reaches the rules that use it.
    assert.equal(await focusRing(), await ringOf(step.hex), label);
  }

  // "auto" reads the system at the change only: a later switch of the system alone
  // changes nothing.
  await page.emulateMedia({ colorScheme: "light" });
  assert.equal((await rootState(page)).theme, "dark");

  assert.equal(await page.evaluate(() => window.__sameDocument), true);
  assert.equal(await page.evaluate(() => performance.getEntriesByType("navigation").length), 1);
  assert.deepEqual(errors, []);
  await page.close();
});
