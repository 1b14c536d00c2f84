// The shell's own screens in a real browser, against a test host of its own on a seeded
// stand-in drive: the command palette, the keyboard shortcuts and their cheat sheet, the
// welcome tour of a first start, the activity drawer and the Smart Scan reminder; with
// screenshots compared with the reviewed baselines.
import assert from "node:assert/strict";
import { mkdir, utimes, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { matchBaseline, openBrowser, recordToasts, shotWithout, skipFirstStartNotices, spyOnBridge, startHost, wrapBridge } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 150_000 };
const USER = "user";
const TEMP = `C:\\Users\\${USER}\\AppData\\Local\\Temp`;

let host;
let browser;

async function seed(windowsPath, size, daysAgo) {
  const file = path.join(host.winroot, "C", ...windowsPath.slice(3).split("\\"));
  await mkdir(path.dirname(file), { recursive: true });
  await writeFile(file, Buffer.alloc(size, 0x61));
  const when = Date.now() / 1000 - daysAgo * 86_400;
  await utimes(file, when, when);
}

before(async () => {
  host = await startHost({ env: { USER } });
  await seed(`${TEMP}\\setup-1.tmp`, 1500, 2);
  await seed(`${TEMP}\\installer\\payload.cab`, 2500, 2);
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

/**
 * A page with the bridge spied on and a toast log. `firstStart` instead starts from an
 * empty storage once and keeps it across reloads, as a first start and the next.
 */
async function openPage({ firstStart = false } = {}) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  if (firstStart) {
    await page.addInitScript(() => {
      if (window.name === "started") return;
      window.name = "started";
      localStorage.clear();
    });
    await wrapBridge(page);
  } else {
    await spyOnBridge(page);
    await skipFirstStartNotices(page);
  }
  await recordToasts(page);
  await page.goto(host.url);
  await page.locator(".sidebar").waitFor();
  return { page, errors };
}

const heading = (page) => page.locator(".main h1.page-title");
const headingIs = (page, text) =>
  page.waitForFunction((t) => document.querySelector(".main h1.page-title")?.textContent === t, text);
const toastShown = (page, text) => page.waitForFunction((t) => window.__toasts.includes(t), text);

/** A screenshot once fonts and transitions have settled, without the toasts. */
async function shoot(t, page, name) {
  await page.evaluate(() => document.fonts.ready);
  await page.waitForFunction(() => !document.getAnimations().some((a) => a instanceof CSSTransition));
  await page.mouse.move(0, 0);
  const shot = await shotWithout(page, ".toast-stack");
  await matchBaseline(t, page, shot, name);
}

/** The start screen with its trend and free-space meter answered. */
async function startScreenSettled(page) {
  await page.locator(".smart-hero").waitFor();
  await page.waitForFunction(
    () => !document.querySelector(".scan-history-sparkline-skeleton, .free-space-placeholder"),
  );
}

test("the palette reaches a page and starts a scan on its page", GUARD, async (t) => {
  const { page, errors } = await openPage();
  await startScreenSettled(page);
  await page.keyboard.press("Control+k");
  const input = page.getByRole("combobox");
  await input.waitFor();
  assert.equal(await page.evaluate(() => document.activeElement?.className), "cp-input");
  assert.equal(await page.locator(".cp-row").count(), 50);
  assert.deepEqual(await page.locator(".cp-group-label").allTextContents(), ["Go to", "Scan"]);
  await shoot(t, page, "palette-1280x920-dark-empty.png");

  await page.keyboard.type("junk");
  assert.equal(await page.locator(".cp-row.active .cp-row-label").textContent(), "Junk");
  await page.keyboard.press("Enter");
  await headingIs(page, "🧹Junk");
  assert.equal(await page.locator(".cp-backdrop").count(), 0);

  // The scan's answer waits until the test lets it through.
  await page.evaluate(() => window.__holdCommands.add("run_scan"));
  await page.keyboard.press("Control+k");
  await page.keyboard.type("Scan System Junk");
  await page.keyboard.press("Enter");
  await page.locator(".cp-backdrop").waitFor({ state: "detached" });
  assert.equal(await page.locator(".seg-tab.active").textContent(), "🖥️System");
  await page.getByRole("button", { name: "Scanning…" }).waitFor();
  const runs = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "run_scan").map((c) => c.args));
  assert.deepEqual(runs, [{ moduleId: "system-junk" }]);
  await page.evaluate(() => window.__held.forEach((h) => h.release()));
  await page.locator(".results").waitFor();
  assert.deepEqual(errors, []);
  await page.close();
});

test("the keys open the sheet and the pages; the palette's actions report back", GUARD, async (t) => {
  const { page, errors } = await openPage();
  await page.keyboard.press("Control+9");
  await headingIs(page, "⚙️Settings");
  await page.keyboard.press("?");
  const sheet = page.getByRole("dialog", { name: "Keyboard shortcuts" });
  await sheet.waitFor();
  await shoot(t, page, "cheatsheet-1280x920-dark.png");
  await page.keyboard.press("?");
  await sheet.waitFor({ state: "detached" });
  await page.keyboard.press("Control+/");
  await sheet.waitFor();
  await page.keyboard.press("Control+/");
  await sheet.waitFor({ state: "detached" });

  // The tests reach no update server: the check reports back either way.
  await page.keyboard.press("Control+k");
  await page.keyboard.type("Check for app updates");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() =>
    window.__toasts.some(
      (text) =>
        text.startsWith("Update check failed: ") || text === "You're on the latest version.",
    ),
  );
  await page.locator(".cp-backdrop").waitFor({ state: "detached" });

  await page.keyboard.press("Control+k");
  await page.keyboard.type("Reload modules");
  await page.keyboard.press("Enter");
  await toastShown(page, "Modules reloaded");
  // The shell's own list is read again after the back-end's catalogue.
  await page.waitForFunction(() => {
    const names = window.__calls.map((c) => c.cmd);
    return names.lastIndexOf("list_modules") > names.indexOf("refresh_modules");
  });
  assert.deepEqual(errors, []);
  await page.close();
});

test("a first start shows the tour until it is skipped", GUARD, async (t) => {
  const { page, errors } = await openPage({ firstStart: true });
  const tour = page.getByRole("dialog", { name: "Welcome tour" });
  await tour.waitFor();
  await startScreenSettled(page);
  assert.equal(await tour.locator("h2").textContent(), "Welcome to Corvantix");
  assert.deepEqual(await tour.locator(".tour-actions button").allTextContents(), ["Skip tour", "Next (1/5)"]);
  await shoot(t, page, "tour-1280x920-dark-step-1.png");
  await tour.getByRole("button", { name: "Skip tour" }).click();
  await tour.waitFor({ state: "detached" });
  await page.reload();
  await page.locator(".sidebar").waitFor();
  await startScreenSettled(page);
  assert.equal(await tour.count(), 0);

  // Never scanned: the reminder stands on every page but Smart Scan.
  assert.equal(await page.locator(".smart-reminder").count(), 0);
  await page.locator(".sidebar-nav .nav-item", { has: page.locator(".nav-label", { hasText: "Junk" }) }).first().click();
  await headingIs(page, "🧹Junk");
  const reminder = page.locator(".smart-reminder");
  assert.equal(
    await reminder.locator(".smart-reminder-sub").textContent(),
    "Last scan: never. Reviewing safe-to-clean items keeps your machine snappy.",
  );
  await page.getByRole("button", { name: "▶ Scan" }).waitFor();
  await shoot(t, page, "reminder-1280x920-dark-junk.png");
  await reminder.getByRole("button", { name: "Open Smart Scan" }).click();
  await headingIs(page, "✨Smart Scan");
  await page.locator(".sidebar-nav .nav-item", { has: page.locator(".nav-label", { hasText: "Junk" }) }).first().click();
  await headingIs(page, "🧹Junk");
  assert.equal(await reminder.count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test("the activity drawer follows a scan from Running now to Recent", GUARD, async (t) => {
  const { page, errors } = await openPage();
  const drawer = page.getByRole("dialog", { name: "Activity center" });
  const openDrawer = async () => {
    await page.getByRole("button", { name: "Activity", exact: true }).click();
    await drawer.waitFor();
  };
  const closeDrawer = async () => {
    await page.keyboard.press("Escape");
    await drawer.waitFor({ state: "detached" });
  };
  const section = (label) =>
    drawer.locator(".activity-section", { has: page.locator(".activity-section-label", { hasText: label }) });
  const scanFromPalette = async (label) => {
    await page.keyboard.press("Control+k");
    await page.keyboard.type(label);
    await page.keyboard.press("Enter");
    await page.locator(".cp-backdrop").waitFor({ state: "detached" });
  };
  const releaseHeld = () => page.evaluate(() => window.__held.splice(0).forEach((h) => h.release()));

  await openDrawer();
  assert.equal(await drawer.locator(".activity-sub").textContent(), "All tasks idle");
  assert.equal(await drawer.locator(".activity-empty").count(), 1);
  await closeDrawer();

  await page.evaluate(() => window.__holdCommands.add("run_scan"));
  await scanFromPalette("Scan System Junk");
  await openDrawer();
  assert.equal(await drawer.locator(".activity-sub").textContent(), "1 task running");
  assert.deepEqual(await section("Running now").locator(".activity-row-name").allTextContents(), ["System Junk"]);
  assert.equal(await section("Running now").locator(".activity-status").textContent(), "Scanning");
  await closeDrawer();

  await releaseHeld();
  await page.locator(".results").waitFor();
  await scanFromPalette("Scan App Caches");
  await openDrawer();
  const recent = section("Recent");
  assert.deepEqual(await section("Running now").locator(".activity-row-name").allTextContents(), ["App Caches & Logs"]);
  assert.equal(await recent.locator(".activity-row-name").textContent(), "System Junk");
  assert.equal(await recent.locator(".activity-status").textContent(), "Complete");
  assert.match(await recent.locator(".activity-row-meta").textContent(), /^just now · 2 items · 3\.91 KB · \d+(\.\d)?m?s$/);
  assert.equal(await recent.locator(".activity-row.is-unread .activity-unread-dot").count(), 1);
  await shoot(t, page, "activity-1280x920-dark-running-and-finished.png");

  await drawer.getByRole("button", { name: "Mark all read" }).click();
  assert.equal(await drawer.locator(".activity-unread-dot").count(), 0);
  assert.equal(await drawer.getByRole("button", { name: "Mark all read" }).count(), 0);
  await drawer.getByRole("button", { name: "Clear" }).click();
  assert.equal(await recent.locator(".activity-row").count(), 0);
  assert.deepEqual(await section("Running now").locator(".activity-row-name").allTextContents(), ["App Caches & Logs"]);
  await section("Running now").getByRole("button", { name: "Cancel scan", exact: true }).click();
  assert.equal(await drawer.locator(".activity-sub").textContent(), "All tasks idle");
  await releaseHeld();
  assert.deepEqual(errors, []);
  await page.close();
});
