// The Junk hub from the sidebar to the Recycle Bin, against a test host of its own on a
// seeded stand-in drive; the Deep Clean panels while their commands are missing; and
// screenshots of the scanning screens, compared with the reviewed baselines.
import assert from "node:assert/strict";
import { mkdir, readdir, readFile, stat, utimes, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { clickNavItem, matchPageBaseline, openAppPage, openBrowser, startHost, toastShown } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 150_000 };
const DAY_S = 86_400;

let host;
let browser;
let profile;
// One user name, so the paths on the screenshots are the same on every machine.
const USER = "user";

/** Writes a file of `size` bytes below the stand-in drive C:, last changed `daysAgo` days ago. */
async function seed(windowsPath, size, daysAgo) {
  const file = path.join(host.winroot, "C", ...windowsPath.slice(3).split("\\"));
  await mkdir(path.dirname(file), { recursive: true });
  await writeFile(file, Buffer.alloc(size, 0x61));
  const when = Date.now() / 1000 - daysAgo * DAY_S;
  await utimes(file, when, when);
  return file;
}

const TEMP = `C:\\Users\\${USER}\\AppData\\Local\\Temp`;
const SYSTEM_TEMP = "C:\\Windows\\Temp";
// What the System Junk module must find, and what it must leave alone: its patterns
// exclude some files, and what lies under the Windows folder, where removal is always
// refused, is never offered.
const FOUND = {
  [`${TEMP}\\setup-1.tmp`]: 1500,
  [`${TEMP}\\installer\\payload.cab`]: 2500,
  [`${TEMP}\\cbs-old.log`]: 6000,
};
const KEPT = {
  [`${TEMP}\\app.lock`]: 700,
  [`${TEMP}\\desktop.ini`]: 80,
  [`${SYSTEM_TEMP}\\desktop.ini`]: 80,
  [`${SYSTEM_TEMP}\\cbs-old.log`]: 6000,
};
const FRESH = `${TEMP}\\today.tmp`;

before(async () => {
  host = await startHost({ env: { USER } });
  profile = path.join(host.winroot, "C", "Users", USER);
  for (const [p, size] of Object.entries({ ...FOUND, ...KEPT })) await seed(p, size, 2);
  await seed(FRESH, 300, 0);
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

const openPage = (prefs = {}) => openAppPage(browser, host, { ready: ".sidebar", consoleErrors: true, prefs });

const invoke = (page, cmd, args = {}) =>
  page.evaluate(([c, a]) => window.__CORVANTIX__.invoke(c, a), [cmd, args]);
const heading = (page) => page.locator(".main h1.page-title");
const toastsSeen = (page) => page.evaluate(() => window.__toasts);

async function openFromSidebar(page, label, title) {
  await clickNavItem(page, label);
  await page.waitForFunction((t) => document.querySelector(".main h1.page-title")?.textContent === t, title);
}

/** A screenshot once fonts and transitions have settled, without the toasts (their texts are asserted). */
const shoot = (t, page, name) => matchPageBaseline(t, page, name);

const groupLabels = (page) => page.locator(".results .group-label").allTextContents();
const rowPaths = (page) => page.locator(".results .result-row .path").allTextContents();

test("a person scans and cleans junk on the Junk hub", GUARD, async (t) => {
  const { page, errors } = await openPage();
  await openFromSidebar(page, "Junk", "🧹Junk");
  assert.equal(await page.locator(".seg-tab.active").textContent(), "🖥️System");
  await page.getByRole("button", { name: "▶ Scan" }).waitFor();
  await shoot(t, page, "junk-1280x920-dark-before-scan.png");

  await page.getByRole("button", { name: "▶ Scan" }).click();
  await page.locator(".results").waitFor();
  // The group of the user's temp folder, holding exactly the old files; nothing of the
  // Windows folder's.
  assert.deepEqual(await groupLabels(page), ["Temp Files"]);
  assert.equal(
    await page.locator(".results-meta").textContent(),
    "· 1 group · 3 items · 9.77 KB",
  );
  // Collapsed groups show no rows; opening one animates them in.
  assert.equal(await page.locator(".result-row").count(), 0);
  await page.getByRole("button", { name: /Temp Files/ }).click();
  assert.equal(
    await page.locator(".group-items").evaluate((el) => getComputedStyle(el).animationName),
    "groupOpen",
  );
  assert.deepEqual((await rowPaths(page)).sort(), [
    `${TEMP}\\cbs-old.log`,
    `${TEMP}\\installer\\payload.cab`,
    `${TEMP}\\setup-1.tmp`,
  ]);
  assert.deepEqual(await page.locator(".result-row .age").allTextContents(), ["2d ago", "2d ago", "2d ago"]);
  await shoot(t, page, "junk-1280x920-dark-results.png");

  // Keep one file.
  await page.getByRole("checkbox", { name: `Select ${TEMP}\\cbs-old.log` }).uncheck();
  assert.equal(await page.getByRole("checkbox", { name: "Select Temp Files" }).isChecked(), false);
  await page.getByRole("button", { name: "Clean 2 (3.91 KB)" }).click();
  assert.equal(await page.locator(".confirm-title").textContent(), "Clean 2 items?");
  assert.equal(
    await page.locator(".confirm-message").textContent(),
    "System Junk: 2 files → Recycle Bin.",
  );
  await page.locator(".confirm-actions").getByRole("button", { name: "Clean 2" }).click();
  await toastShown(page, "Moved 2/2 items (3.91 KB) to Recycle Bin");
  await page.locator(".results").waitFor({ state: "detached" });
  assert.equal(
    await page.locator(".last-scan-pill").textContent(),
    "Last scanned just now · 3 items · 9.77 KB",
  );
  await shoot(t, page, "junk-1280x920-dark-after-clean.png");

  // The two files lie in the stand-in Recycle Bin with records naming where they were;
  // the deselected, the excluded and today's files are where they were.
  const cleaned = [`${TEMP}\\installer\\payload.cab`, `${TEMP}\\setup-1.tmp`];
  const binRoot = path.join(host.winroot, "C", "$Recycle.Bin");
  const [uid] = await readdir(binRoot);
  const bin = path.join(binRoot, uid);
  const records = [];
  for (const name of (await readdir(bin)).filter((n) => n.startsWith("$I"))) {
    const record = JSON.parse(await readFile(path.join(bin, name), "utf8"));
    const item = await stat(path.join(bin, `$R${name.slice(2)}`));
    records.push([record.originalPath, record.size, item.size]);
  }
  assert.deepEqual(
    records.sort(),
    cleaned.map((p) => [p, FOUND[p], FOUND[p]]).sort(),
  );
  const exists = (p) =>
    stat(path.join(host.winroot, "C", ...p.slice(3).split("\\"))).then(
      () => true,
      () => false,
    );
  for (const p of cleaned) assert.equal(await exists(p), false, p);
  for (const p of [`${TEMP}\\cbs-old.log`, ...Object.keys(KEPT), FRESH]) {
    assert.equal(await exists(p), true, p);
  }

  // One "recycle" line per removed item in the audit log.
  const audit = await invoke(page, "audit_log_read", { limit: 50, offset: 0, actionFilter: "recycle" });
  assert.deepEqual(
    audit.entries.map((e) => [e.target, e.bytes, e.ok]).sort(),
    cleaned.map((p) => [p, FOUND[p], true]).sort(),
  );

  // A rescan finds the file that stayed and tells the change since the cleaned result.
  await page.getByRole("button", { name: "▶ Scan" }).click();
  await page.locator(".results").waitFor();
  assert.deepEqual(await groupLabels(page), ["Temp Files"]);
  const delta = page.locator(".last-scan-pill .delta-pill");
  assert.equal(await delta.textContent(), "-2 items · -3.91 KB since last");
  assert.equal(await delta.getAttribute("class"), "delta-pill delta-down");

  const deleteCalls = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "delete_items"));
  assert.deepEqual(
    deleteCalls.map((c) => c.args.items.map((i) => [i.path, i.kind, i.valueName]).sort()),
    [cleaned.map((p) => [p, "file", null]).sort()],
  );
  assert.deepEqual(errors, []);
  await page.close();
});

test("the scanning panel follows progress; Cancel drops the late answer", GUARD, async (t) => {
  const { page, errors } = await openPage();
  await openFromSidebar(page, "Junk", "🧹Junk");
  await page.evaluate(() => window.__holdCommands.add("run_scan"));
  await page.getByRole("button", { name: "▶ Scan" }).click();
  const panel = page.locator(".scan-progress");
  await panel.waitFor();
  assert.equal(await panel.getAttribute("aria-live"), "polite");
  await page.waitForFunction(() => window.__held.length === 1);
  const long = `${TEMP}\\${"very-long-folder-name\\".repeat(4)}cache-entry-000123.tmp`;
  await invoke(page, "__test_emit", {
    event: "scan://progress",
    payload: { moduleId: "system-junk", moduleName: "System Junk", phase: "scanning", items: 1234, bytes: 5_242_880, durationMs: 800, currentPath: long },
  });
  await panel.locator(".scan-progress-counter", { hasText: "5.00 MB · 1,234 items found" }).waitFor();
  const pathLine = panel.locator(".scan-progress-path");
  assert.equal(await pathLine.getAttribute("title"), long);
  assert.equal([...(await pathLine.textContent())].length, 80);
  await shoot(t, page, "junk-1280x920-dark-scanning.png");

  await page.getByRole("button", { name: "Cancel" }).click();
  await toastShown(page, "System Junk scan cancelled");
  await panel.waitFor({ state: "detached" });
  // The held answer reaches the page (the evaluation ends once it was handed on), then
  // one frame is drawn: it was dropped, with no results and no further toast.
  await page.evaluate(() => window.__held.shift().release());
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
  assert.equal(await page.locator(".results").count(), 0);
  assert.deepEqual(await toastsSeen(page), ["System Junk scan cancelled"]);
  assert.deepEqual(errors, []);
  await page.close();
});

test("the results in the light theme", GUARD, async (t) => {
  const { page, errors } = await openPage({ theme: "light" });
  await openFromSidebar(page, "Junk", "🧹Junk");
  await page.getByRole("button", { name: "▶ Scan" }).click();
  await page.locator(".results").waitFor();
  // What the first test left: the file it kept.
  assert.deepEqual(await groupLabels(page), ["Temp Files"]);
  await page.getByRole("button", { name: "Expand all" }).click();
  assert.deepEqual(await rowPaths(page), [`${TEMP}\\cbs-old.log`]);
  await shoot(t, page, "junk-1280x920-light-results.png");
  assert.deepEqual(errors, []);
  await page.close();
});

const deepCleanTab = async (page, name) => {
  await page.getByRole("tab", { name }).click();
  await page.locator(".seg-tab.active", { hasText: name }).waitFor();
};

test("Deep Clean's panels while their commands are missing", GUARD, async (t) => {
  const { page, errors } = await openPage();
  // The back-end's failure text of one call, or null when it answered.
  const failure = (cmd, args = {}) =>
    page.evaluate(
      ([c, a]) => window.__CORVANTIX__.invoke(c, a).then(() => null, (error) => String(error)),
      [cmd, args],
    );
  const profilesMissing = (await failure("list_old_profiles")) === "Command list_old_profiles not found";
  const searchMissing =
    (await failure("find_empty_folders", { root: `C:\\Users\\${USER}\\Documents` })) ===
    "Command find_empty_folders not found";
  t.diagnostic(`profiles missing: ${profilesMissing}, search missing: ${searchMissing}`);

  await openFromSidebar(page, "Deep Clean", "🧼Deep Clean");
  assert.equal(await page.locator(".seg-tab.active").textContent(), "🗝️Registry");
  await deepCleanTab(page, "Old Profiles");
  if (profilesMissing) {
    await page.locator(".empty-state-title", { hasText: "No removable profiles found" }).waitFor();
    assert.equal(await page.getByRole("button", { name: "🔄 Refresh" }).isEnabled(), true);
  }

  await deepCleanTab(page, "Empty Folders");
  // The folder dialog comes from the window, which the test host lacks: the spy answers.
  const chosen = `C:\\Users\\${USER}\\Documents`;
  await page.evaluate((path) => {
    window.__answers["dialog:open"] = path;
  }, chosen);
  await page.getByRole("button", { name: "📁 Pick" }).click();
  await page.waitForFunction((path) => document.querySelector(".tab-input")?.value === path, chosen);
  const dialogCalls = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "dialog:open"));
  assert.deepEqual(dialogCalls.map((c) => c.args), [{ options: { directory: true, multiple: false } }]);
  if (searchMissing) {
    await page.getByRole("button", { name: "▶ Scan" }).click();
    await toastShown(page, "Scan failed: Command find_empty_folders not found");
    await page.getByRole("button", { name: "▶ Scan" }).waitFor();
    assert.equal(await page.locator(".tab-input").isEnabled(), true);
    const deepClean = page.locator(".sidebar-nav .nav-item", { has: page.locator(".nav-label", { hasText: "Deep Clean" }) });
    assert.equal(await deepClean.locator(".nav-scan-indicator").count(), 0);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test("the Deep Clean panels with answers", GUARD, async (t) => {
  const { page, errors } = await openPage();
  // Answers of the shape the disk tools give, from the spy: the screenshots show the
  // filled panels whatever the back-end offers yet.
  await page.evaluate((user) => {
    const profile = (userName, fields) => ({
      userName,
      path: `C:\\Users\\${userName}`,
      sizeBytes: 0,
      lastUse: "2025-11-02 09:14:05",
      daysSinceUse: 44,
      isSpecial: false,
      isLoaded: false,
      ...fields,
    });
    window.__answers.list_old_profiles = [
      profile("olduser", { lastUse: "2024-06-30 18:02:11", daysSinceUse: 534 }),
      profile(user, { isLoaded: true, lastUse: "2026-12-16 08:00:00", daysSinceUse: 0 }),
      profile("guest", { lastUse: null, daysSinceUse: 999, sizeBytes: 52_428_800 }),
    ];
    const docs = `C:\\Users\\${user}\\Documents`;
    window.__answers.find_empty_folders = {
      root: docs,
      folders: [
        { path: `${docs}\\Old Projects\\build`, depth: 2 },
        { path: `${docs}\\Scans`, depth: 1 },
        { path: `${docs}\\Archive\\2019\\empty`, depth: 3 },
      ],
      scanned: 1284,
      elapsedMs: 412,
      cancelled: false,
    };
  }, USER);
  await openFromSidebar(page, "Deep Clean", "🧼Deep Clean");
  await deepCleanTab(page, "Old Profiles");
  await page.locator(".profiles-row").first().waitFor();
  assert.deepEqual(
    await page.locator(".profiles-row button").evaluateAll((buttons) => buttons.map((b) => b.disabled)),
    [false, true, false],
  );
  await shoot(t, page, "deep-clean-1280x920-dark-profiles.png");

  await deepCleanTab(page, "Empty Folders");
  await page.locator(".tab-input").fill(`C:\\Users\\${USER}\\Documents`);
  await page.getByRole("button", { name: "▶ Scan" }).click();
  await page.locator(".empty-folder-row").first().waitFor();
  await page.locator(".empty-folder-row").nth(1).click();
  assert.equal(
    await page.locator(".ef-summary").textContent(),
    "3 empty · scanned 1,284 dirs · 0.4s",
  );
  await shoot(t, page, "deep-clean-1280x920-dark-empty-folders.png");
  assert.deepEqual(errors, []);
  await page.close();
});
