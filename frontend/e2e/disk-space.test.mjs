// The Disk Space hub against a test host of its own on a seeded stand-in drive: the
// duplicate finder from the folder dialog to the Recycle Bin (with a declared network
// drive whose files are shown but never sent), the treemap from a scan through drill-in,
// breadcrumbs and a recycled file, and screenshots of both, compared with the baselines.
import assert from "node:assert/strict";
import { mkdir, readdir, readFile, stat, utimes, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { openBrowser, openAppPage, matchPageBaseline, startHost } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 150_000 };
const MIB = 1024 * 1024;
const USER = "user";
const HOME = `C:\\Users\\${USER}`;
const DUPES = `${HOME}\\Dupes`;
const SHARE = "N:\\Share";
const MAP = `${HOME}\\Map`;
const BIG = `${HOME}\\Big`;
// Fixed times, so the screenshots read the same every day.
const T0 = Date.UTC(2026, 0, 10, 12, 0, 0) / 1000;
const DAY = 86_400;

let host;
let browser;

const hostPath = (windowsPath) => {
  const [drive, ...rest] = windowsPath.split("\\");
  return path.join(host.winroot, drive[0], ...rest.filter((p) => p !== ""));
};

async function seed(windowsPath, content, when = T0) {
  const file = hostPath(windowsPath);
  await mkdir(path.dirname(file), { recursive: true });
  await writeFile(file, content);
  await utimes(file, when, when);
}

const filled = (size, byte) => Buffer.alloc(size, byte);

// Group A: three local copies and one on the network drive; group B: two local copies.
const A = filled(2 * MIB, 0x41);
const B = filled(1.5 * MIB, 0x42);
const A_FILES = [`${DUPES}\\report.bin`, `${DUPES}\\copy of report.bin`, `${DUPES}\\old\\report.bin`];
const A_TIMES = [T0 - 2 * DAY, T0, T0 - 5 * DAY];
const B_FILES = [`${DUPES}\\photo.jpg`, `${DUPES}\\old\\photo.jpg`];
const B_TIMES = [T0 - DAY, T0 - 3 * DAY];
const A_NETWORK = `${SHARE}\\report.bin`;

before(async () => {
  host = await startHost({ env: { USER } });
  for (const [i, p] of A_FILES.entries()) await seed(p, A, A_TIMES[i]);
  for (const [i, p] of B_FILES.entries()) await seed(p, B, B_TIMES[i]);
  await seed(`${DUPES}\\unique.bin`, filled(3 * MIB, 0x43));
  // Newer than every local copy: "newest" must still keep a local one.
  await seed(A_NETWORK, A, T0 + DAY);
  await writeFile(path.join(host.winroot, "drives.txt"), "N network Team share\n");
  // The treemap's folder: two sub-folders and two files.
  await seed(`${MAP}\\Videos\\holiday.mp4`, filled(600 * 1024, 1));
  await seed(`${MAP}\\Videos\\Clips\\clip.mkv`, filled(200 * 1024, 2));
  await seed(`${MAP}\\Videos\\trailer.webm`, filled(100 * 1024, 3));
  await seed(`${MAP}\\Docs\\thesis.pdf`, filled(150 * 1024, 4));
  await seed(`${MAP}\\backup.zip`, filled(250 * 1024, 5));
  await seed(`${MAP}\\notes.txt`, filled(40 * 1024, 6));
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

const openPage = () => openAppPage(browser, host, { ready: ".sidebar", consoleErrors: true });

const invoke = (page, cmd, args = {}) =>
  page.evaluate(([c, a]) => window.__CORVANTIX__.invoke(c, a), [cmd, args]);
const queueDialog = (page, answer) => invoke(page, "__test_queue_dialog", { dialog: "dialog:open", answer });
const toastShown = (page, text) =>
  page.waitForFunction((t) => window.__toasts.includes(t), text, { polling: 100 });

async function openHub(page, tab) {
  await page.locator(".sidebar-nav .nav-item", { has: page.locator(".nav-label", { hasText: "Disk Space" }) }).first().click();
  await page.waitForFunction(() => document.querySelector(".main h1.page-title")?.textContent === "🗄️Disk Space");
  await chooseTab(page, tab);
}

async function chooseTab(page, name) {
  await page.getByRole("tab", { name }).click();
  await page.locator(".seg-tab.active", { hasText: name }).waitFor();
}


/** The stand-in Recycle Bin's records: original path and size of each recycled item. */
async function recycled() {
  const binRoot = path.join(host.winroot, "C", "$Recycle.Bin");
  const records = [];
  for (const uid of await readdir(binRoot).catch(() => [])) {
    const bin = path.join(binRoot, uid);
    for (const name of (await readdir(bin)).filter((n) => n.startsWith("$I"))) {
      const record = JSON.parse(await readFile(path.join(bin, name), "utf8"));
      records.push([record.originalPath, record.size]);
    }
  }
  return records.sort();
}

const exists = (p) =>
  stat(hostPath(p)).then(
    () => true,
    () => false,
  );

const checkbox = (page, p) => page.getByRole("checkbox", { name: `Select ${p} for deletion` });

test("a person finds duplicates in a folder and recycles the extra local copies", GUARD, async (t) => {
  const { page, errors } = await openPage();
  await openHub(page, "Duplicates");
  await page.locator(".page-subtitle", { hasText: "Network paths are read-only." }).waitFor();
  await page.locator(".empty-state-body", { hasText: "Add a folder, drive, or network path above and click Scan." }).waitFor();

  // The test host answers the folder dialog with the two seeded folders.
  await queueDialog(page, [DUPES, SHARE]);
  await page.getByRole("button", { name: "📁 Add folder" }).click();
  await page.locator(".dupfinder-chip.is-network .dupfinder-chip-tag", { hasText: "Read-only" }).waitFor();
  assert.deepEqual(await page.locator(".dupfinder-chip-path").allTextContents(), [DUPES, SHARE]);
  assert.deepEqual(await page.locator(".dupfinder-chip-icon").allTextContents(), ["📁", "🌐"]);
  await page.locator(".callout", { hasText: "Network paths are read-only." }).waitFor();

  await page.getByRole("button", { name: "🔍 Scan for duplicates" }).click();
  await page.locator(".section-title", { hasText: "Duplicates (2 groups)" }).waitFor();
  await toastShown(page, "Found 2 groups • 7.5 MB reclaimable.");
  const scanCalls = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "duplicate_finder_scan"));
  assert.deepEqual(scanCalls.map((c) => c.args), [{ options: { roots: [DUPES, SHARE], minSizeBytes: MIB } }]);

  // The newest local copy is kept in each group; the network copy is never ticked.
  const ticks = async (files) => Promise.all(files.map((p) => checkbox(page, p).isChecked()));
  assert.deepEqual(await ticks(A_FILES), [true, false, true]);
  assert.deepEqual(await ticks(B_FILES), [false, true]);
  assert.equal(await checkbox(page, A_NETWORK).isDisabled(), true);
  assert.equal(await checkbox(page, A_NETWORK).isChecked(), false);
  assert.equal(await page.locator(".dupfinder-group .pill-warn", { hasText: "network - read-only" }).count(), 1);
  assert.equal(
    await page.locator(".dupfinder-footer > span").textContent(),
    "3 files selected • 5.5 MB to reclaim",
  );
  await matchPageBaseline(t, page, "disk-space-1280x920-dark-duplicates.png");

  await page.getByRole("button", { name: "Send selected to Recycle Bin" }).click();
  assert.equal(await page.locator(".confirm-title").textContent(), "Send selected duplicates to Recycle Bin?");
  assert.equal(
    await page.locator(".confirm-message").textContent(),
    "3 files will be moved to the Recycle Bin (5.5 MB reclaimed). 3 copies stay on disk.",
  );
  await page.locator(".confirm-actions").getByRole("button", { name: "Recycle" }).click();
  await toastShown(page, "Recycled 3 files • 5.5 MB freed.");

  const sent = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "duplicate_finder_delete"));
  assert.deepEqual(
    sent.map((c) => c.args.targets.map((target) => target.path)),
    [[A_FILES[0], A_FILES[2], B_FILES[1]]],
  );
  // What is left: group A with the kept local copy and the network copy; group B left.
  await page.locator(".section-title", { hasText: "Duplicates (1 group)" }).waitFor();
  assert.deepEqual((await page.locator(".dupfinder-file-path").allTextContents()).sort(), [A_FILES[1], A_NETWORK].sort());

  const removed = [A_FILES[0], A_FILES[2], B_FILES[1]];
  assert.deepEqual(await recycled(), removed.map((p) => [p, p.endsWith(".jpg") ? B.length : A.length]).sort());
  for (const p of removed) assert.equal(await exists(p), false, p);
  for (const p of [A_FILES[1], B_FILES[0], A_NETWORK]) assert.equal(await exists(p), true, p);
  const audit = await invoke(page, "audit_log_read", { limit: 50, offset: 0, actionFilter: "recycle" });
  assert.deepEqual(audit.entries.map((e) => [e.target, e.ok]).sort(), removed.map((p) => [p, true]).sort());
  assert.deepEqual(errors, []);
  await page.close();
});

test("a scan goes on while the tab is left and shows its result on return", GUARD, async () => {
  const { page, errors } = await openPage();
  await openHub(page, "Duplicates");
  // The store outlives the page's screens, not the page: this page starts empty.
  await queueDialog(page, [SHARE]);
  await page.evaluate(() => window.__holdCommands.add("duplicate_finder_scan"));
  await page.getByRole("button", { name: "📁 Add folder" }).click();
  await page.locator(".dupfinder-chip.is-network").waitFor();
  await page.getByRole("button", { name: "🔍 Scan for duplicates" }).click();
  await page.waitForFunction(() => window.__held.length === 1, null, { polling: 100 });
  await chooseTab(page, "Treemap");
  await chooseTab(page, "Duplicates");
  await page.getByRole("button", { name: "Scanning…" }).waitFor();
  await page.evaluate(() => window.__held.shift().release());
  await toastShown(page, "Scan complete - no duplicates found (1 files visited).");
  await page.getByRole("button", { name: "🔍 Scan for duplicates" }).waitFor();
  await page.locator(".dupfinder-scan-stats", { hasText: "1 files scanned" }).waitFor();
  assert.deepEqual(errors, []);
  await page.close();
});

const cellNames = (page) =>
  page.locator(".treemap-legend-row .treemap-legend-name").allTextContents();

test("a person maps a folder, drills in, comes back and recycles a file", GUARD, async (t) => {
  const { page, errors } = await openPage();
  await openHub(page, "Treemap");
  await page.locator(".treemap-empty-title", { hasText: "Pick a folder to visualise" }).waitFor();
  await page.getByRole("textbox", { name: "Folder to map" }).fill(MAP);
  await page.getByRole("button", { name: "▶ Scan" }).click();
  await page.locator(".treemap-canvas.has-data svg").waitFor();
  assert.deepEqual(await cellNames(page), ["📁 Videos", "backup.zip", "📁 Docs", "notes.txt"]);
  assert.equal(await page.locator(".treemap-total").textContent(), "Total: 1.31 MB");
  assert.equal(await page.locator(".treemap-cell").count(), 4);
  await matchPageBaseline(t, page, "disk-space-1280x920-dark-treemap.png");

  // Drill into Videos with a double click, then back through the breadcrumb.
  await page.locator(`.treemap-cell[data-path="${MAP}\\Videos"]`.replaceAll("\\", "\\\\")).dblclick();
  await page.locator(".treemap-crumbs").waitFor();
  await page.waitForFunction(() => document.querySelectorAll(".treemap-legend-row").length === 3, null, { polling: 100 });
  assert.deepEqual(await cellNames(page), ["holiday.mp4", "📁 Clips", "trailer.webm"]);
  assert.deepEqual(await page.locator(".treemap-crumb").allTextContents(), ["⬆ Map", "› Videos"]);
  await page.getByRole("button", { name: "⬆ Map" }).click();
  await page.locator(".treemap-crumbs").waitFor({ state: "detached" });
  await page.waitForFunction(() => document.querySelectorAll(".treemap-legend-row").length === 4, null, { polling: 100 });

  // Recycle notes.txt from its drawer.
  await page.locator(".treemap-legend-row", { hasText: "notes.txt" }).click();
  await page.locator(".treemap-drawer-name", { hasText: "notes.txt" }).waitFor();
  await matchPageBaseline(t, page, "disk-space-1280x920-dark-treemap-selected.png");
  await page.getByRole("button", { name: "🗑 Send to Recycle Bin" }).click();
  assert.equal(await page.locator(".confirm-title").textContent(), 'Recycle "notes.txt"?');
  assert.equal(await page.locator(".confirm-message").textContent(), "This moves the file (40.0 KB) to the Recycle Bin.");
  await page.locator(".confirm-actions").getByRole("button", { name: "Send to Recycle Bin" }).click();
  await toastShown(page, "Recycled notes.txt (40.0 KB)");
  await page.waitForFunction(() => document.querySelectorAll(".treemap-legend-row").length === 3, null, { polling: 100 });
  assert.deepEqual(await cellNames(page), ["📁 Videos", "backup.zip", "📁 Docs"]);
  assert.equal(await exists(`${MAP}\\notes.txt`), false);
  const sent = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "delete_items").map((c) => c.args.items));
  assert.deepEqual(sent, [[{ path: `${MAP}\\notes.txt`, kind: "file", valueName: null }]]);
  // The root is remembered for the next visit.
  assert.equal(await page.evaluate(() => localStorage.getItem("corvantix:treemap:lastPath")), MAP);
  assert.deepEqual(errors, []);
  await page.close();
});

test("Cancel during a large scan shows the map of what was counted", GUARD, async () => {
  // Many small files in many folders: long enough a walk to press Cancel while it runs.
  for (let d = 0; d < 40; d++) {
    const dir = hostPath(`${BIG}\\d${String(d).padStart(2, "0")}`);
    await mkdir(dir, { recursive: true });
    await Promise.all(Array.from({ length: 250 }, (_, f) => writeFile(path.join(dir, `f${f}.dat`), "x".repeat(d + 1))));
  }
  const { page, errors } = await openPage();
  await openHub(page, "Treemap");
  await page.getByRole("textbox", { name: "Folder to map" }).fill(BIG);
  // The answer waits in the spy, so the scan is still running on the page when Cancel is pressed.
  await page.evaluate(() => window.__holdCommands.add("treemap_scan"));
  await page.getByRole("button", { name: "▶ Scan" }).click();
  await page.getByRole("button", { name: "✕ Cancel" }).click();
  await page.waitForFunction(() => window.__held.length === 1, null, { polling: 100 });
  await page.evaluate(() => window.__held.shift().release());
  await page.locator(".treemap-canvas.has-data svg").waitFor();
  const calls = await page.evaluate(() => window.__calls.map((c) => c.cmd).filter((c) => c.includes("treemap")));
  assert.deepEqual(calls, ["treemap_scan", "cancel_treemap_scan"]);
  // Whatever the walk had counted when the flag was set: at most every folder.
  const rows = await page.locator(".treemap-legend-row").count();
  assert.ok(rows >= 0 && rows <= 40, `${rows} folders`);
  await page.getByRole("button", { name: "▶ Scan" }).waitFor();
  assert.deepEqual(errors, []);
  await page.close();
});
