// What the browser tests share: the running test host (started by
// scripts/browser-test.sh, which hands its address over in CORVANTIX_TESTHOST_URL) and
// Debian's Chromium, driven by playwright-core. No browser is ever downloaded.
import { execFile, spawn } from "node:child_process";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { chmod, copyFile, mkdtemp, mkdir, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { chromium } from "playwright-core";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");

/** The host's start address with its token, the same address without it, and the token. */
export function testHost() {
  const url = process.env.CORVANTIX_TESTHOST_URL;
  if (!url) throw new Error("CORVANTIX_TESTHOST_URL is not set: run scripts/browser-test.sh");
  const parsed = new URL(url);
  const token = parsed.searchParams.get("token");
  if (!token) throw new Error(`no token in ${url}`);
  return { url, origin: parsed.origin, token };
}

function hostBinary() {
  const bin = process.env.CORVANTIX_TESTHOST_BIN;
  if (!bin) throw new Error("CORVANTIX_TESTHOST_BIN is not set: run scripts/browser-test.sh");
  return bin;
}

/**
 * A test host of this test file alone, on a fresh stand-in root, for tests whose
 * back-end state (the inbox, the settings) other files' pages must not touch.
 * Answers the same fields as `testHost()`, the root, `stderr()` and `stop()`. `env` adds to the
 * host's environment (USER names the stand-in's user profile folder).
 */
export async function startHost({ env = {} } = {}) {
  const winroot = await mkdtemp(path.join(tmpdir(), "corvantix-winroot-"));
  const child = spawn(hostBinary(), [], {
    env: { ...process.env, ...env, CORVANTIX_WINROOT: winroot },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let errors = "";
  child.stderr.on("data", (chunk) => (errors += chunk));
  const url = await new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const found = /^listening (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f-]+)$/m.exec(out);
      if (found) resolve(found[1]);
    });
    child.on("exit", (code) => reject(new Error(`the test host ended (${code}): ${errors}`)));
    child.on("error", reject);
  });
  const parsed = new URL(url);
  return {
    url,
    origin: parsed.origin,
    token: parsed.searchParams.get("token"),
    winroot,
    /** What the host wrote to its standard error so far (it notes an exit request there). */
    stderr: () => errors,
    async stop() {
      if (child.exitCode === null) {
        const ended = new Promise((resolve) => child.once("exit", resolve));
        child.kill();
        await ended;
      }
      await rm(winroot, { recursive: true, force: true });
    },
  };
}

/**
 * Runs the product's scheduled-run mode, `corvantix --run-pipeline <id>`, on the
 * stand-in root of a host, so its outcome lands in that host's inbox. Its toast goes
 * to a notify-send that shows nothing: a test never pops up on the desktop.
 */
export async function runHeadless(winroot, pipelineId) {
  const bin = path.join(winroot, "fake-bin");
  await mkdir(bin, { recursive: true });
  const notifier = path.join(bin, "notify-send");
  await writeFile(notifier, "#!/bin/sh\nexit 0\n");
  await chmod(notifier, 0o755);
  const program = path.join(path.dirname(hostBinary()), "corvantix");
  return new Promise((resolve, reject) => {
    execFile(
      program,
      ["--run-pipeline", pipelineId],
      { env: { ...process.env, CORVANTIX_WINROOT: winroot, PATH: `${bin}:/usr/bin:/bin` } },
      (error, stdout, stderr) => {
        if (error && typeof error.code !== "number") reject(error);
        else resolve({ code: error ? error.code : 0, stderr });
      },
    );
  });
}

/** The bridge script of one transport, as the host program writes it. */
export async function bridgeScript(transport) {
  const { stdout } = await promisify(execFile)(hostBinary(), ["--print-bridge-script", transport]);
  return stdout;
}

/** Where screenshots go: build/screenshots in the repository. */
export async function screenshotPath(name) {
  const dir = path.join(repoRoot, "build", "screenshots");
  await mkdir(dir, { recursive: true });
  return path.join(dir, name);
}

// Without a GPU the page is composited in software in any case; without
// --disable-gpu-compositing that went through an emulated GPU, which cost a tenth more of
// the processors for the same pixels.
const CHROMIUM_FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-gpu-compositing",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/**
 * Runs in every page before its own script: each endless CSS animation is paused where
 * it starts. Headless Chromium paints in software, and the page's endless animations
 * (the blurred glow orb behind the frame drifts for as long as the page is open, the
 * Smart Scan orb breathes, spinners turn) kept it repainting while the tests waited, a
 * tenth of the processors' time. A paused animation keeps its name and its start,
 * and a screenshot cancels endless animations anyway; finite ones and transitions run
 * as before.
 */
function pauseEndlessAnimations() {
  const pause = () => {
    for (const animation of document.getAnimations()) {
      if (animation.playState === "running" && animation.effect?.getTiming().iterations === Infinity) {
        animation.pause();
      }
    }
  };
  document.addEventListener("animationstart", pause, true);
}

/**
 * A headless Chromium with a fresh, empty profile; `close()` ends it and removes the
 * profile. `errors` collects the page's uncaught errors and console errors.
 */
export async function openBrowser({ viewport = { width: 1280, height: 800 } } = {}) {
  const profile = await mkdtemp(path.join(tmpdir(), "corvantix-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CORVANTIX_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport,
  });
  // Playwright's own 30 s for an action or a wait guards a hang; on two busy cores a
  // page can take longer than that to become ready, so the guard is the tests' own.
  context.setDefaultTimeout(90_000);
  await context.addInitScript(pauseEndlessAnimations);
  const page = context.pages()[0] ?? (await context.newPage());
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  return {
    context,
    page,
    errors,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/**
 * Wraps the bridge object the host's script defines, before the page's own script
 * runs. Every call is noted in `window.__calls` ({cmd, args}); a command named in
 * `window.__answers` is answered from there (framework commands the host lacks, such
 * as "dialog:open"); `window.__pending` counts the calls the back-end has not answered
 * yet; the answer of a command named in `window.__holdCommands` waits in
 * `window.__held` until the test calls its `release()`. The page's storage starts empty.
 *
 * `get_disk_space` is answered with FIXED_DISK_SPACE: the real answer is the host's own
 * disk, which differs between machines and from one moment to the next, and the Smart
 * Scan screen shows it. A test that wants the back-end's answer deletes that entry.
 */
export async function spyOnBridge(page) {
  await page.addInitScript(() => localStorage.clear());
  await wrapBridge(page);
}

/** A system drive C: with a quarter of its 476.9 GB free. */
export const FIXED_DISK_SPACE = (() => {
  const drive = { letter: "C", totalBytes: 512_110_190_592, freeBytes: 128_849_018_880, isSystem: true };
  return { systemDrive: drive, drives: [drive] };
})();

/** spyOnBridge without emptying the page's storage. */
export async function wrapBridge(page) {
  await page.addInitScript((diskSpace) => {
    window.__calls = [];
    window.__answers = { get_disk_space: diskSpace };
    window.__holdCommands = new Set();
    window.__held = [];
    window.__pending = 0;
    const define = Object.defineProperty;
    Object.defineProperty = function (target, name, descriptor) {
      if (target === window && name === "__CORVANTIX__") {
        Object.defineProperty = define;
        const real = descriptor.value;
        const spy = {
          invoke(cmd, args) {
            window.__calls.push({ cmd, args });
            if (Object.hasOwn(window.__answers, cmd)) return Promise.resolve(window.__answers[cmd]);
            window.__pending++;
            const settled = () => window.__pending--;
            const answer = real.invoke(cmd, args);
            answer.then(settled, settled);
            if (!window.__holdCommands.has(cmd)) return answer;
            return new Promise((resolve, reject) => {
              window.__held.push({ cmd, release: () => answer.then(resolve, reject) });
            });
          },
          listen: (event, handler) => real.listen(event, handler),
        };
        descriptor = { ...descriptor, value: Object.freeze(spy) };
      }
      return define.call(Object, target, name, descriptor);
    };
  }, FIXED_DISK_SPACE);
}

/**
 * Stores what a first start asks once (the welcome tour seen, the Smart Scan reminder
 * dismissed just now), so a test of anything else meets the page without them. Call it
 * after the test's own init scripts that empty the storage.
 */
export async function skipFirstStartNotices(page) {
  await page.addInitScript(() => {
    localStorage.setItem("corvantix:tourDismissed", "1");
    localStorage.setItem("corvantix:smartReminderDismissedAt", String(Date.now()));
  });
}

// Screenshot baselines. The comparison is loose on purpose: same size, and at most
// MAX_CHANGED of the pixels differing by more than PIXEL_TOLERANCE in a channel. On one
// machine the pictures come out identical; other Chromium or font versions move glyph
// edges (other font features or text rendering change 0.1 to 0.3 % of the pixels),
// while a layout change (one sidebar group folded, one label a little larger, the frame
// shifted by the title bar) changes 1 % or more, and a theme that did not apply nearly
// all of them. CORVANTIX_UPDATE_BASELINES=1 writes the new pictures as baselines instead
// (look at them before committing).
const BASELINES = path.join(path.dirname(fileURLToPath(import.meta.url)), "baselines");
const PIXEL_TOLERANCE = 24;
const MAX_CHANGED = 0.005;

/** "<width>x<height>" of a PNG, read from its header. */
export function pngSize(png) {
  return `${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`;
}

/** Size and share of clearly changed pixels between two PNGs, measured in Chromium. */
async function comparePng(page, actualPng, baselinePng) {
  return page.evaluate(
    async ([a, b, tolerance]) => {
      const load = (data) =>
        new Promise((resolve, reject) => {
          const img = new Image();
          img.onload = () => resolve(img);
          img.onerror = () => reject(new Error("unreadable PNG"));
          img.src = `data:image/png;base64,${data}`;
        });
      const pixels = (img) => {
        const canvas = document.createElement("canvas");
        canvas.width = img.naturalWidth;
        canvas.height = img.naturalHeight;
        const ctx = canvas.getContext("2d");
        ctx.drawImage(img, 0, 0);
        return ctx.getImageData(0, 0, canvas.width, canvas.height).data;
      };
      const [ia, ib] = await Promise.all([load(a), load(b)]);
      const size = (img) => `${img.naturalWidth}x${img.naturalHeight}`;
      if (size(ia) !== size(ib)) return { size: size(ia), baselineSize: size(ib), changed: 1 };
      const pa = pixels(ia);
      const pb = pixels(ib);
      let changed = 0;
      for (let i = 0; i < pa.length; i += 4) {
        for (let c = 0; c < 4; c++) {
          if (Math.abs(pa[i + c] - pb[i + c]) > tolerance) {
            changed++;
            break;
          }
        }
      }
      return { size: size(ia), baselineSize: size(ib), changed: changed / (pa.length / 4) };
    },
    [actualPng.toString("base64"), baselinePng.toString("base64"), PIXEL_TOLERANCE],
  );
}

/**
 * Saves `shot` as build/screenshots/`name` and compares it with the baseline of that
 * name (or makes it the baseline with CORVANTIX_UPDATE_BASELINES=1). `t` is the test
 * context, for the diagnostic line.
 */
export async function matchBaseline(t, page, shot, name) {
  const saved = await screenshotPath(name);
  await writeFile(saved, shot);
  const baseline = path.join(BASELINES, name);
  if (process.env.CORVANTIX_UPDATE_BASELINES === "1") {
    await mkdir(BASELINES, { recursive: true });
    await copyFile(saved, baseline);
    return;
  }
  assert.ok(
    existsSync(baseline),
    `no baseline ${baseline}: look at ${saved}, then run with CORVANTIX_UPDATE_BASELINES=1`,
  );
  const result = await comparePng(page, shot, await readFile(baseline));
  t.diagnostic(`${name}: ${(result.changed * 100).toFixed(3)} % of the pixels differ`);
  assert.equal(result.size, result.baselineSize, `${name}: the size changed`);
  assert.ok(
    result.changed <= MAX_CHANGED,
    `${name}: ${(result.changed * 100).toFixed(2)} % of the pixels differ from the ` +
      `baseline (at most ${MAX_CHANGED * 100} %); see ${saved}`,
  );
}

/** Keeps the text of every toast the page shows in `window.__toasts`, from its first paint. */
export async function recordToasts(page) {
  await page.addInitScript(() => {
    window.__toasts = [];
    new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) {
          if (node instanceof Element && node.matches(".toast")) {
            window.__toasts.push(node.querySelector(".toast-body")?.textContent ?? "");
          }
        }
      }
    }).observe(document, { childList: true, subtree: true });
  });
}

/**
 * A new page of `browser` on `host` with the bridge spied on (its storage emptied), its
 * toasts recorded and the first-start notices skipped, answered once `ready` (a selector)
 * shows. `errors` collects the page's uncaught errors, and its console errors too with
 * `consoleErrors`. `prefs`, when given, is stored as the preferences record; `prepare(page)`
 * adds init scripts of the test's own; both before the page loads.
 */
export async function openAppPage(browser, host, { ready = ".smart-hero", consoleErrors = false, prefs, prepare } = {}) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  if (consoleErrors) {
    page.on("console", (message) => {
      if (message.type() === "error") errors.push(message.text());
    });
  }
  await spyOnBridge(page);
  await recordToasts(page);
  await skipFirstStartNotices(page);
  if (prefs !== undefined) {
    await page.addInitScript((stored) => localStorage.setItem("corvantix:prefs", JSON.stringify(stored)), prefs);
  }
  await prepare?.(page);
  await page.goto(host.url);
  await page.locator(ready).waitFor();
  return { page, errors };
}

/** Opens the page of the sidebar entry `label` (its first entry of that label). */
export async function clickNavItem(page, label) {
  await page.locator(".sidebar-nav .nav-item", { has: page.locator(".nav-label", { hasText: label }) }).first().click();
}

/** Waits until the page has shown a toast of exactly `text` (recorded by `recordToasts`). */
export const toastShown = (page, text) => page.waitForFunction((t) => window.__toasts.includes(t), text);

/** Waits until `check` answers true, polling; gives up with `what` after two minutes. */
export async function waitUntil(check, what) {
  const limit = Date.now() + 120_000;
  while (!(await check())) {
    if (Date.now() > limit) throw new Error(`gave up waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/**
 * A screenshot of `page` (with `options`, animations disabled) that leaves out the
 * elements `hide` names. The page's content policy refuses an injected style sheet
 * (Playwright's own `style` option), so they are hidden through their style objects
 * for the picture and shown again after it.
 */
export async function shotWithout(page, hide, options = {}) {
  await page.evaluate((selector) => {
    window.__shotHidden = [...document.querySelectorAll(selector)].map((el) => {
      const before = [el.style.getPropertyValue("visibility"), el.style.getPropertyPriority("visibility")];
      el.style.setProperty("visibility", "hidden", "important");
      return [el, ...before];
    });
  }, hide);
  try {
    return await page.screenshot({ animations: "disabled", ...options });
  } finally {
    await page.evaluate(() => {
      for (const [el, value, priority] of window.__shotHidden) {
        if (value) el.style.setProperty("visibility", value, priority);
        else el.style.removeProperty("visibility");
      }
    });
  }
}

/**
 * Compares the whole page, once its fonts and transitions settled, with the baseline
 * `name`; toasts and whatever `hide` names (a selector) are left out of the picture.
 * `options` go to the screenshot (e.g. a `mask` over what changes from run to run).
 */
export async function matchPageBaseline(t, page, name, hide = "", options = {}) {
  await page.evaluate(() => document.fonts.ready);
  await page.waitForFunction(() => !document.getAnimations().some((a) => a instanceof CSSTransition), null, { polling: 100 });
  await page.mouse.move(0, 0);
  const hidden = hide ? `.toast-stack, ${hide}` : ".toast-stack";
  const shot = await shotWithout(page, hidden, options);
  await matchBaseline(t, page, shot, name);
}

/**
 * The argument lines a recording fake (tests/cvx_record, at `hostFile` on the stand-in
 * drive) has written once `count` starts have written theirs; the loop only guards a hang.
 */
export async function recordedStarts(hostFile, count) {
  const file = `${hostFile}.calls`;
  for (;;) {
    if (existsSync(file)) {
      const text = await readFile(file, "utf8");
      const lines = text.split("\n").filter((l) => l.trim() !== "");
      if (lines.length >= count && text.endsWith("\n")) return lines.map((l) => l.replace(/\r$/, ""));
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/**
 * The characters of the text of the first element matching `selector` that no font of
 * its font list has: each is drawn in the element's font on a canvas and compared with
 * a noncharacter, which every font draws as its missing-glyph box.
 */
export async function missingGlyphs(page, selector) {
  return page.locator(selector).first().evaluate((element) => {
    const style = getComputedStyle(element);
    const font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    const size = Math.ceil(parseFloat(style.fontSize) * 2);
    const draw = (text) => {
      const canvas = document.createElement("canvas");
      canvas.width = canvas.height = size;
      const context = canvas.getContext("2d");
      context.font = font;
      context.fillText(text, size / 4, (size * 3) / 4);
      return context.getImageData(0, 0, size, size).data.join(",");
    };
    const missing = draw("\uFFFF");
    return [...element.textContent.trim()].filter((c) => c.trim() !== "" && draw(c) === missing);
  });
}
