// Pipelines against a test host of its own on a seeded stand-in drive: a person builds a
// pipeline from a template, runs it and follows the real progress events, reads, exports
// and clears its history, schedules it with and without a Task Scheduler, exports,
// re-imports, clones and deletes it, and aborts a run while its first step is held. File
// dialogs are answered by the host from the answers a test queues. Screenshots of the
// grid, the editor, the run window and the history window are compared with the reviewed
// baselines.
import assert from "node:assert/strict";
import { access, chmod, copyFile, mkdir, readFile, rm, utimes, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { matchBaseline, missingGlyphs, openAppPage, openBrowser, shotWithout, startHost, toastShown, waitUntil } from "./harness.mjs";
import { installFakePowerShell, POWERSHELL, testTool } from "./standins.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 180_000 };
const DAY_S = 86_400;
// One user name, so the paths on the screenshots are the same on every machine.
const USER = "user";
const TEMP = `C:\\Users\\${USER}\\AppData\\Local\\Temp`;
const DOCS = `C:\\Users\\${USER}\\Documents`;
const SYSTEM32 = "C:\\Windows\\System32";

let host;
let browser;

const hostPath = (windowsPath) => path.join(host.winroot, "C", ...windowsPath.slice(3).split("\\"));

async function seed(windowsPath, size, daysAgo) {
  const file = hostPath(windowsPath);
  await mkdir(path.dirname(file), { recursive: true });
  await writeFile(file, Buffer.alloc(size, 0x61));
  const when = Date.now() / 1000 - daysAgo * DAY_S;
  await utimes(file, when, when);
}

before(async () => {
  host = await startHost({ env: { USER } });
  await seed(`${TEMP}\\setup-1.tmp`, 1500, 3);
  await seed(`${TEMP}\\installer\\payload.cab`, 2500, 3);
  await seed(`C:\\Windows\\Temp\\cbs-old.log`, 6000, 3);
  await mkdir(hostPath(DOCS), { recursive: true });
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

async function openPage() {
  const { page, errors } = await openAppPage(browser, host, { consoleErrors: true });
  await page
    .locator(".sidebar-nav .nav-item", { has: page.locator(".nav-label", { hasText: "Pipelines" }) })
    .click();
  await page.locator(".create-tile").waitFor();
  return { page, errors };
}

const invoke = (page, cmd, args = {}) => page.evaluate(([c, a]) => window.__CORVANTIX__.invoke(c, a), [cmd, args]);
/** The next file dialog of that kind answers `answer` (the host holds the queue). */
const queueDialog = (page, dialog, answer) => invoke(page, "__test_queue_dialog", { dialog, answer });
const toastStarting = (page, lead) =>
  page.waitForFunction((l) => window.__toasts.find((t) => t.startsWith(l)), lead).then((h) => h.jsonValue());
const card = (page, id) => page.locator(`[data-pipeline-id="${id}"]`);
const cardButton = (page, id, name) => card(page, id).getByRole("button", { name, exact: true });
const confirmWith = async (page, title, label) => {
  const dialog = page.getByRole("alertdialog");
  await dialog.waitFor();
  assert.equal(await dialog.locator(".confirm-title").textContent(), title);
  await dialog.getByRole("button", { name: label, exact: true }).click();
};

async function shoot(t, page, name, mask = []) {
  await page.evaluate(() => document.fonts.ready);
  await page.waitForFunction(() => !document.getAnimations().some((a) => a.playState === "running" && a instanceof CSSTransition));
  await page.mouse.move(0, 0);
  const shot = await shotWithout(page, ".toast-stack", { mask });
  await matchBaseline(t, page, shot, name);
}

async function installSchtasks() {
  const target = hostPath(`${SYSTEM32}\\schtasks.exe`);
  await mkdir(path.dirname(target), { recursive: true });
  await copyFile(path.join(path.dirname(process.env.CORVANTIX_TESTHOST_BIN), "tests", "fake_schtasks"), target);
  await chmod(target, 0o755);
  await writeFile(hostPath(`${SYSTEM32}\\schtasks-script.txt`), "next\t12/17/2026 9:00:00 AM\n");
}

test("a person builds a pipeline from a template, runs it and reads, exports and clears its history", GUARD, async (t) => {
  const { page, errors } = await openPage();
  assert.deepEqual(await page.locator(".example-tile .tile-name").allTextContents(), [
    "Weekly Cleanup",
    "Free Up Space",
    "Privacy Posture Reset",
    "Pre-Demo Veskar",
  ]);
  assert.deepEqual(await missingGlyphs(page, ".create-tile .create-icon"), []);
  await shoot(t, page, "pipelines-1280x920-dark-templates.png");

  // A template opens as a new, unsaved draft.
  await page.locator(".example-tile", { hasText: "Weekly Cleanup" }).click();
  assert.equal(await page.locator(".builder-title").textContent(), "New pipeline");
  assert.equal(await page.getByLabel("Name", { exact: true }).inputValue(), "Weekly Cleanup");
  assert.deepEqual(await page.locator(".pipeline-step-row .tile-name").allTextContents(), [
    "System Junk",
    "App Caches & Logs",
    "Windows Update & Installer Cache",
  ]);
  // Its steps run at level safe, which none of these modules' actions has: each row names
  // that level, and the run below does recycle what it finds.
  const stepActions = page.locator(".pipeline-step-row .dropdown-label");
  assert.deepEqual(await stepActions.allTextContents(), ["Clean safe items", "Clean safe items", "Clean safe items"]);
  await page.locator(".pipeline-step-row .dropdown-trigger").first().click();
  assert.deepEqual(await page.getByRole("option").locator(".dropdown-item-label").allTextContents(), [
    "Scan only",
    "Clean all returned items",
    "Clean safe items",
  ]);
  await page.keyboard.press("Escape");
  await page.getByRole("button", { name: "Save pipeline" }).click();
  await toastShown(page, "Pipeline saved");
  await card(page, "weekly-cleanup").waitFor();
  assert.equal(await page.locator(".example-tile").count(), 0);
  assert.equal(await cardButton(page, "weekly-cleanup", "History").isDisabled(), true);

  // Run: the window follows the real events; the report is held back until the shot.
  await page.evaluate(() => window.__holdCommands.add("run_pipeline"));
  await cardButton(page, "weekly-cleanup", "▶ Run").click();
  const runWindow = page.locator(".pipeline-run-modal");
  await runWindow.waitFor();
  await page.waitForFunction(() => document.querySelectorAll(".pipeline-run-step").length === 3);
  assert.equal(await runWindow.locator(".confirm-title").textContent(), "Running pipeline…");
  assert.equal(await runWindow.getByRole("button", { name: "Hide" }).count(), 1);
  await shoot(t, page, "pipelines-1280x920-dark-run-running.png");
  await page.waitForFunction(() => window.__held.length === 1);
  await page.evaluate(() => window.__held.shift().release());
  await page.waitForFunction(() => document.querySelector(".pipeline-run-modal .confirm-title")?.textContent === "Pipeline complete");
  const total = await runWindow.locator(".pipeline-run-total").textContent();
  assert.match(total, /^Total: [1-9]\d* items found \(/);
  const finished = await toastStarting(page, "Pipeline finished - found ");
  assert.match(finished, /^Pipeline finished - found [1-9]\d* items \(.+\) · cleaned [1-9]\d* items \(.+\)$/);
  const feed = await page.evaluate(() => JSON.parse(localStorage.getItem("corvantix:pipeline-activity")));
  assert.equal(feed[0].kind, "pipeline-run-complete");
  assert.equal(feed[0].title, "Corvantix — Weekly Cleanup");
  await shoot(t, page, "pipelines-1280x920-dark-run-complete.png");
  await runWindow.getByRole("button", { name: "Close" }).click();
  assert.match(await card(page, "weekly-cleanup").locator(".tile-lastrun").textContent(), /^Last run: (just now|\d+[sm] ago) · cleaned /);
  await shoot(t, page, "pipelines-1280x920-dark-cards.png");

  // History: the run folds open and exports as the indented report.
  await cardButton(page, "weekly-cleanup", "History").click();
  const history = page.locator(".pipeline-history-modal");
  await history.locator(".pipeline-history-row").waitFor();
  assert.equal(await history.locator(".pipeline-history-row").count(), 1);
  await history.locator(".pipeline-history-head").click();
  await history.locator(".pipeline-history-steps").waitFor();
  assert.equal(await history.locator(".pipeline-history-step").count(), 3);
  const runId = (await history.locator(".pipeline-history-steps code").textContent()).trim();
  assert.match(runId, /^[0-9a-f-]{36}$/);
  await shoot(t, page, "pipelines-1280x920-dark-history.png", [history.locator(".pipeline-history-steps code")]);
  const reportPath = `${DOCS}\\weekly-run.json`;
  await queueDialog(page, "dialog:save", reportPath);
  await history.getByRole("button", { name: "Export", exact: true }).click();
  await toastShown(page, "Run report exported");
  const saveCall = await page.evaluate(() => window.__calls.find((c) => c.cmd === "dialog:save").args);
  assert.deepEqual(saveCall, {
    options: { defaultPath: `weekly-cleanup-${runId.slice(0, 8)}.json`, filters: [{ name: "Pipeline run report", extensions: ["json"] }] },
  });
  const written = await readFile(hostPath(reportPath), "utf8");
  assert.match(written, /^\{\n {2}"/);
  const exported = JSON.parse(written);
  assert.equal(exported.runId, runId);
  assert.equal(exported.steps.length, 3);

  // Clearing asks first, then empties the list and turns History off.
  await history.getByRole("button", { name: "Clear history" }).click();
  await confirmWith(page, "Clear run history?", "Clear");
  await toastShown(page, "Run history cleared");
  await history.getByText("No runs recorded yet for this pipeline.").waitFor();
  await history.getByRole("button", { name: "Close" }).click();
  assert.equal(await cardButton(page, "weekly-cleanup", "History").isDisabled(), true);
  assert.deepEqual(errors, []);
  await page.close();
});

test("a schedule saves as a Task Scheduler entry, and says so when there is no Task Scheduler", GUARD, async (t) => {
  const { page, errors } = await openPage();
  await card(page, "weekly-cleanup").waitFor();

  // No schtasks.exe on the stand-in drive: the pipeline is stored, the save reports the failure.
  await cardButton(page, "weekly-cleanup", "Edit").click();
  await page.getByRole("button", { name: "Daily", exact: true }).click();
  await page.getByRole("button", { name: "Save pipeline" }).click();
  const failed = await toastStarting(page, "Save failed: ");
  assert.match(failed, /^Save failed: Pipeline saved but scheduling failed: .+\. Open Task Scheduler to verify, or retry the save\.$/);
  assert.equal(await page.locator(".builder-title").textContent(), "Edit Weekly Cleanup");
  await page.getByRole("button", { name: "← Back" }).click();
  await card(page, "weekly-cleanup").locator(".tile-schedule").waitFor();
  assert.equal(await card(page, "weekly-cleanup").locator(".tile-schedule").textContent(), "⏰ Daily 09:00");

  // With the recording schtasks.exe: a weekly schedule, and the toast names its next run.
  await installSchtasks();
  await cardButton(page, "weekly-cleanup", "Edit").click();
  await page.getByRole("button", { name: "Weekly", exact: true }).click();
  await page.getByRole("button", { name: "Fri", exact: true }).click();
  await page.getByLabel("Hour").selectOption("7");
  await page.getByLabel("Minute").selectOption("5");
  // The next-run text on the shot comes from a fixed clock in a fixed zone.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Emulation.setTimezoneOverride", { timezoneId: "Europe/Berlin" });
  await page.clock.setFixedTime(new Date("2026-12-16T10:30:00+01:00"));
  await page.getByRole("button", { name: "Sat", exact: true }).click();
  await page.getByRole("button", { name: "Sat", exact: true }).click();
  assert.equal(
    await page.locator(".schedule-next").textContent(),
    "→ next run Fri, Dec 18, 7:05 AM (in 2 days)",
  );
  await page.evaluate(() => document.querySelector(".page-header").scrollIntoView({ block: "start" }));
  await shoot(t, page, "pipelines-1280x920-dark-editor-weekly.png");
  await page.getByRole("button", { name: "Save pipeline" }).click();
  await toastShown(page, "Pipeline updated · next run 12/17/2026 9:00:00 AM");
  await card(page, "weekly-cleanup").locator(".tile-schedule", { hasText: "⏰ Mon, Fri 07:05" }).waitFor();
  const calls = await readFile(hostPath(`${SYSTEM32}\\schtasks-calls.txt`), "utf8");
  assert.match(calls, /\/Create\t.*Corvantix-Pipeline-weekly-cleanup/);
  assert.deepEqual(errors, []);
  await page.close();
});

test("a pipeline exports, imports as a new one, clones and deletes after the confirmation", GUARD, async () => {
  const { page, errors } = await openPage();
  await card(page, "weekly-cleanup").waitFor();
  const file = `${DOCS}\\weekly.corvantix-pipeline.json`;
  await queueDialog(page, "dialog:save", file);
  await cardButton(page, "weekly-cleanup", "Export").click();
  await toastShown(page, "Exported Weekly Cleanup");
  const exported = JSON.parse(await readFile(hostPath(file), "utf8"));
  assert.equal(exported.id, "weekly-cleanup");

  await queueDialog(page, "dialog:open", file);
  await page.getByRole("button", { name: "⬆ Import" }).click();
  await toastShown(page, "Imported Weekly Cleanup");
  await card(page, "weekly-cleanup-2").waitFor();

  await cardButton(page, "weekly-cleanup", "Clone").click();
  await toastShown(page, 'Cloned as "Weekly Cleanup (copy)"');
  await card(page, "weekly-cleanup-copy").waitFor();

  await cardButton(page, "weekly-cleanup-copy", "Delete").click();
  await confirmWith(page, "Delete pipeline?", "Delete");
  await toastShown(page, "Pipeline deleted");
  await card(page, "weekly-cleanup-copy").waitFor({ state: "detached" });
  // The list is read again after a delete: wait for it to stand before reading it.
  const names = page.locator(".pipeline-card .tile-name");
  await names.nth(1).waitFor();
  await names.nth(2).waitFor({ state: "detached" });
  assert.deepEqual(await names.allTextContents(), ["Weekly Cleanup", "Weekly Cleanup"]);
  assert.deepEqual(errors, []);
  await page.close();
});

test("aborting while a step runs ends with the run cancelled and the later steps skipped", GUARD, async () => {
  // The first step's script waits on a gate that the test opens only after the abort, so
  // the abort always lands while that step runs, however fast the machine scans.
  const gate = path.join(host.winroot, "pipeline-abort.gate");
  const started = path.join(host.winroot, "pipeline-abort.started");
  await installFakePowerShell(host.winroot, {
    "game-caches": { when: "game-caches", lines: `#touch ${started}\n#run ${testTool("cvx_gate")} ${gate} []` },
  });
  const { page, errors } = await openPage();
  await page.locator(".create-tile").click();
  await page.getByLabel("Name", { exact: true }).fill("Long Scan");
  for (const module of [/Game Launcher Caches/, /System Junk/, /System Junk/]) {
    await page.getByRole("button", { name: /pick a module to add as the next step/ }).click();
    await page.getByRole("option", { name: module }).click();
  }
  await page.getByRole("button", { name: "Save pipeline" }).click();
  await toastShown(page, "Pipeline saved");
  await cardButton(page, "long-scan", "▶ Run").click();
  await page.waitForFunction(
    () => document.querySelector(".pipeline-run-current")?.textContent === "Step 1 of 3: Game Launcher Caches",
  );
  await waitUntil(() => access(started).then(() => true, () => false), "the first step's script to start");
  await page.locator(".pipeline-run-modal").getByRole("button", { name: "Hide" }).click();
  await cardButton(page, "long-scan", "✕ Abort").click();
  await toastShown(page, "Aborting Long Scan…");
  await writeFile(gate, "");
  await page.waitForFunction(() => document.querySelector(".pipeline-run-modal .confirm-title")?.textContent === "Pipeline cancelled");
  const cancelled = await toastStarting(page, "Pipeline cancelled - found ");
  assert.match(cancelled, /^Pipeline cancelled - found \d+ items so far$/);
  const skipped = await page.locator(".pipeline-run-step .pipeline-warn").allTextContents();
  assert.deepEqual(skipped, ["skipped: pipeline cancelled by user", "skipped: pipeline cancelled by user"]);
  const feed = await page.evaluate(() => JSON.parse(localStorage.getItem("corvantix:pipeline-activity")));
  assert.equal(feed[0].kind, "pipeline-run-cancelled");
  assert.equal(await cardButton(page, "long-scan", "▶ Run").isDisabled(), false);
  assert.deepEqual(errors, []);
  await page.close();
  await rm(hostPath(POWERSHELL), { force: true });
});

test("a new pipeline whose scheduling failed is edited by the retry, not created twice", GUARD, async () => {
  await rm(hostPath(`${SYSTEM32}\\schtasks.exe`), { force: true });
  const { page, errors } = await openPage();
  await page.locator(".create-tile").click();
  await page.getByLabel("Name", { exact: true }).fill("Nightly Sweep");
  await page.getByRole("button", { name: /pick a module to add as the next step/ }).click();
  await page.getByRole("option", { name: /System Junk/ }).click();
  await page.getByRole("button", { name: "Daily", exact: true }).click();
  await page.getByRole("button", { name: "Save pipeline" }).click();
  const failed = await toastStarting(page, "Save failed: ");
  assert.match(failed, /^Save failed: Pipeline created but scheduling failed: .+\. Edit it to retry, or check Task Scheduler\.$/);
  await page.locator(".builder-title", { hasText: "Edit Nightly Sweep" }).waitFor();

  // The retry, now with a Task Scheduler, updates the stored pipeline and schedules it.
  await installSchtasks();
  await page.getByRole("button", { name: "Save pipeline" }).click();
  await toastShown(page, "Pipeline updated · next run 12/17/2026 9:00:00 AM");
  await card(page, "nightly-sweep").locator(".tile-schedule", { hasText: "⏰ Daily 09:00" }).waitFor();
  assert.equal(await page.locator('[data-pipeline-id^="nightly-sweep"]').count(), 1);
  const calls = await readFile(hostPath(`${SYSTEM32}\\schtasks-calls.txt`), "utf8");
  assert.match(calls, /\/Create\t.*Corvantix-Pipeline-nightly-sweep(\t|$)/m);
  assert.deepEqual(errors, []);
  await page.close();
});
