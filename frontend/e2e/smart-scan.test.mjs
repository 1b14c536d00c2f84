// Smart Scan, the start screen, against a test host of its own on a seeded stand-in
// drive: one sweep over the safe modules, Clean all into the stand-in Recycle Bin, the
// recorded runs and their trend; the wider depth with the PowerShell modules that Linux
// cannot run; and the restore card, which the stand-in worker answers. Screenshots of the
// idle, sweeping, result and cleaned states are compared with the reviewed baselines.
import assert from "node:assert/strict";
import { mkdir, open, readdir, readFile, utimes, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { matchPageBaseline, openAppPage, openBrowser, startHost, toastShown } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 120_000 };
const DAY_S = 86_400;
const MIB = 1_048_576;
// One user name, so the paths on the screenshots are the same on every machine.
const USER = "user";
const TEMP = `C:\\Users\\${USER}\\AppData\\Local\\Temp`;
const LOCAL = `C:\\Users\\${USER}\\AppData\\Local`;

let host;
let browser;

const hostPath = (windowsPath) => path.join(host.winroot, "C", ...windowsPath.slice(3).split("\\"));

/** A file of `size` bytes below the stand-in drive C:, last changed `daysAgo` days ago; sparse when asked. */
async function seed(windowsPath, size, daysAgo, { sparse = false } = {}) {
  const file = hostPath(windowsPath);
  await mkdir(path.dirname(file), { recursive: true });
  if (sparse) {
    const handle = await open(file, "w");
    await handle.truncate(size);
    await handle.close();
  } else {
    await writeFile(file, Buffer.alloc(size, 0x61));
  }
  const when = Date.now() / 1000 - daysAgo * DAY_S;
  await utimes(file, when, when);
}

const BIG = `${TEMP}\\big-installer.tmp`;
const SMALL = `${TEMP}\\setup-1.tmp`;
const APP_CACHE = `${LOCAL}\\AcmeEditor\\Cache`;

before(async () => {
  host = await startHost({ env: { USER } });
  await seed(BIG, 60 * MIB, 2, { sparse: true });
  await seed(SMALL, 1500, 2);
  await seed(`${APP_CACHE}\\data_1`, 2 * MIB, 0);
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

const openPage = (prefs = {}) => openAppPage(browser, host, { consoleErrors: true, prefs });

const invoke = (page, cmd, args = {}) =>
  page.evaluate(([c, a]) => window.__CORVANTIX__.invoke(c, a), [cmd, args]);
const toastsSeen = (page) => page.evaluate(() => window.__toasts);
const statuses = (page) => page.locator(".progress-row .progress-row-status").allTextContents();
const summaryRows = (page) =>
  page.locator(".smart-summary-row").evaluateAll((rows) =>
    rows.map((r) => [r.querySelector(".smart-summary-name").textContent, r.querySelector(".smart-summary-stats").textContent]),
  );
const swept = (page) => page.getByRole("button", { name: "Scan now" }).waitFor();

/** A screenshot once fonts and transitions have settled, without the toasts (their texts are asserted). */
async function shoot(t, page, name) {
  await page.waitForFunction(
    () => !document.querySelector(".scan-history-sparkline-skeleton, .free-space-placeholder"),
  );
  await matchPageBaseline(t, page, name);
}

test("a person sweeps the safe modules and cleans everything in one flow", GUARD, async (t) => {
  const { page, errors } = await openPage();
  assert.equal(await page.locator(".main h1.page-title").textContent(), "✨Smart Scan");
  await page.locator(".scan-history-sparkline-empty").waitFor();
  assert.equal(
    await page.locator(".scan-history-sparkline-empty").textContent(),
    "No scan history yet - your first scan will start the trend.",
  );
  await page.locator(".progress-row").nth(1).waitFor();
  assert.deepEqual(await statuses(page), ["ready", "ready"]);
  assert.equal(await page.getByRole("button", { name: "Clean all" }).isDisabled(), true);
  await shoot(t, page, "smart-1280x920-dark-idle.png");

  // The first module's answer is held: the screen shows the sweep under way.
  await page.evaluate(() => window.__holdCommands.add("run_scan"));
  await page.getByRole("button", { name: "Scan now" }).click();
  await page.waitForFunction(() => window.__held.length === 1);
  assert.equal(await page.getByRole("button", { name: "Scanning…" }).isDisabled(), true);
  assert.equal(await page.locator(".orb").getAttribute("class"), "orb scanning");
  // The catalogue's order: App Caches first. The back-end's own "completed" event
  // fills its row while its answer is held; System Junk waits.
  await page.waitForFunction(
    () => document.querySelectorAll(".progress-row-status")[0]?.textContent === "1 · 2.00 MB",
  );
  assert.deepEqual(await statuses(page), ["1 · 2.00 MB", "queued"]);
  const smart = page.locator(".sidebar-nav .nav-item", { has: page.locator(".nav-label", { hasText: "Smart Scan" }) });
  assert.equal(await smart.locator(".nav-scan-indicator").count(), 1);
  await shoot(t, page, "smart-1280x920-dark-sweeping.png");
  await page.evaluate(() => {
    window.__holdCommands.delete("run_scan");
    window.__held.shift().release();
  });

  await page.locator(".smart-summary-row").nth(1).waitFor();
  await swept(page);
  assert.deepEqual(await statuses(page), ["1 · 2.00 MB", "2 · 60.0 MB"]);
  assert.deepEqual(await summaryRows(page), [
    ["📦App Caches & Logs", "1 item · 2.00 MB"],
    ["🧹System Junk", "2 items · 60.0 MB"],
  ]);
  assert.equal(await page.locator(".orb-size").textContent(), "62.0 MB");
  // The smart score comes after the sweep: nothing on the stand-in's registry is hardened.
  await page.locator(".rec-card").nth(1).waitFor();
  assert.equal(await page.locator(".recommendations-divider").textContent(), "Top 2 Actions");
  assert.deepEqual(await page.locator(".rec-card-title").allTextContents(), [
    "Recycle 60.0 MB from System Junk",
    "Privacy hardening at 0/100",
  ]);
  assert.equal(await page.locator(".rec-card-detail").nth(1).textContent(), "0/26 toggles hardened");
  assert.equal(await smart.locator(".nav-scan-indicator").count(), 0);
  await page.locator(".scan-history-meta").waitFor();
  await shoot(t, page, "smart-1280x920-dark-results.png");

  await page.getByRole("button", { name: "Clean all" }).click();
  assert.equal(await page.locator(".confirm-title").textContent(), "Clean now?");
  assert.equal(
    await page.locator(".confirm-message").textContent(),
    "Move 3 items (62.0 MB) to the Recycle Bin? You can undo from the audit log.",
  );
  await page.locator(".confirm-actions").getByRole("button", { name: "Clean" }).click();
  await toastShown(page, "Recycled 3/3 items (62.0 MB)");
  await page.locator(".smart-summary-row").first().waitFor({ state: "detached" });
  assert.equal(await page.locator(".recommendations-strip").count(), 0);

  // The three items lie in the stand-in Recycle Bin with records naming where they were.
  const binRoot = path.join(host.winroot, "C", "$Recycle.Bin");
  const [uid] = await readdir(binRoot);
  const bin = path.join(binRoot, uid);
  const originals = [];
  for (const name of (await readdir(bin)).filter((n) => n.startsWith("$I"))) {
    originals.push(JSON.parse(await readFile(path.join(bin, name), "utf8")).originalPath);
  }
  assert.deepEqual(originals.sort(), [`${APP_CACHE}\\data_1`, BIG, SMALL].sort());

  // The back-end's history holds both runs, oldest first; the trend shows them.
  const runs = await invoke(page, "list_scan_history", { limit: 30 });
  assert.deepEqual(
    runs.map((r) => [r.source, r.modulesRun, r.totalItems, r.totalBytes, r.deletedItems, r.deletedBytes]),
    [
      ["smart", 2, 3, 65_013_212, 0, 0],
      ["smart-clean", 2, 3, 65_013_212, 3, 65_013_212],
    ],
  );
  await page.waitForFunction(() => document.querySelectorAll(".scan-history-sparkline circle").length === 2);
  assert.equal(
    await page.locator(".scan-history-meta > span").first().textContent(),
    "Last cleaned just now · 62.0 MB freed",
  );
  assert.equal(await page.locator(".scan-history-total").textContent(), "2 runs · 62.0 MB total recovered");
  await shoot(t, page, "smart-1280x920-dark-after-clean.png");
  assert.deepEqual(errors, []);
  await page.close();
});

// Allowed, a PowerShell module that Linux cannot start answers an empty result; switched
// off, each one's scan fails, which is the road a failure takes through the sweep.
test("the wider depth: each PowerShell module fails with a toast, the sweep ends; Open reaches a hub tab", GUARD, async () => {
  const { page, errors } = await openPage({ smartScanDepth: "safe-review", allowPowerShellModules: false });
  const catalogue = await invoke(page, "list_modules");
  const eligible = catalogue.filter((m) => m.safety === "safe" || m.safety === "review");
  const scripted = eligible.filter((m) => m.engine === "powershell");
  assert.ok(scripted.length > 0);
  await page.locator(".progress-row").nth(eligible.length - 1).waitFor();
  assert.equal(await page.locator(".module-progress").getAttribute("class"), "module-progress module-progress-dense");

  await page.getByRole("button", { name: "Scan now" }).click();
  await page.locator(".smart-summary-row").first().waitFor();
  await swept(page);
  const toasts = await toastsSeen(page);
  assert.deepEqual(
    toasts,
    scripted.map((m) => `${m.name} failed: PowerShell modules are disabled. Enable them in Settings → Advanced.`),
  );
  const names = (await summaryRows(page)).map(([name]) => name);
  assert.equal(names.length, eligible.length - scripted.length);
  const runs = await invoke(page, "list_scan_history", { limit: 30 });
  assert.deepEqual([runs.at(-1).source, runs.at(-1).modulesRun], ["smart", names.length]);

  await page
    .locator(".smart-summary-row", { has: page.locator(".smart-summary-name", { hasText: "Developer Caches" }) })
    .getByRole("button", { name: "Open" })
    .click();
  await page.waitForFunction(() => document.querySelector(".main h1.page-title")?.textContent === "🧹Junk");
  assert.equal(await page.locator(".seg-tab.active").textContent(), "🛠️Dev");
  assert.deepEqual(errors, []);
  await page.close();
});

test("the restore card asks the stand-in worker, which has no System Restore", GUARD, async () => {
  await seed(`${TEMP}\\huge-update.tmp`, 120 * MIB, 2, { sparse: true });
  const { page, errors } = await openPage();
  await page.getByRole("button", { name: "Scan now" }).click();
  await page.locator(".smart-summary-row").first().waitFor();
  await page.locator(".rec-card").nth(2).waitFor();
  assert.deepEqual(await page.locator(".rec-card-title").allTextContents(), [
    "Recycle 120.0 MB from System Junk",
    "Privacy hardening at 0/100",
    "Take a restore point",
  ]);
  await page.getByRole("button", { name: "Create" }).click();
  assert.equal(await page.locator(".confirm-title").textContent(), "Create restore point?");
  await page.locator(".confirm-actions").getByRole("button", { name: "Create" }).click();
  await toastShown(page, "Restore point failed: Failed (System Protection may be off for C:\\)");
  await page.getByRole("button", { name: "Create" }).waitFor();
  assert.deepEqual(errors, []);
  await page.close();
});

test("the free-space meter's command answers the stand-in's fixed drives", GUARD, async () => {
  const { page, errors } = await openPage();
  // The screen shows the spy's fixed drive; the back-end answers for the host.
  assert.equal(
    await page.locator(".free-space-row").textContent(),
    "C: 120.0 GB free of 476.9 GB",
  );
  await page.evaluate(() => delete window.__answers.get_disk_space);
  const report = await invoke(page, "get_disk_space");
  assert.deepEqual(report.drives.map((d) => d.letter), ["C", "Z"]);
  assert.deepEqual(report.systemDrive, report.drives[0]);
  assert.equal(report.systemDrive.isSystem, true);
  assert.ok(report.drives.every((d) => d.totalBytes > 0 && d.freeBytes <= d.totalBytes));
  assert.deepEqual(errors, []);
  await page.close();
});
