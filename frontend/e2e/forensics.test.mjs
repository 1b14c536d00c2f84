// The Forensics hub against a test host of its own: the stand-in's Recent folder holds
// two shortcuts built byte by byte, the stand-in registry a USB stick and a Run value
// (e2e/fixtures/forensics.reg), and a recording fake stands in for explorer.exe. A
// person acknowledges the notice, reads the shortcuts, expands one and reveals its
// target; every read leaves its line in "forensic-audit.log". On the Drift tab two real
// snapshots are compared and one is deleted. Screenshots in both themes.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { copyFile, mkdir, readdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { after, before, test } from "node:test";
import { matchBaseline, openBrowser, recordedStarts, recordToasts, shotWithout, skipFirstStartNotices, spyOnBridge, startHost } from "./harness.mjs";
import { shellLink } from "./shellLinks.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 120_000 };
const USER = "user";
const PROFILE = `C:\\Users\\${USER}`;
const RECENT = `${PROFILE}\\AppData\\Roaming\\Microsoft\\Windows\\Recent`;
const DATA = `${PROFILE}\\AppData\\Local\\Corvantix`;
const STARTUP = `${PROFILE}\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup`;
const EXPLORER = "C:\\Windows\\explorer.exe";
const REPORT = `${PROFILE}\\Documents\\Report.docx`;
const BUDGET = `${PROFILE}\\Documents\\Budget.xlsx`;

/** The collectors in the order the back-end registers them, by the pillar that shows each. */
const PILLARS = [
  ["Activity & Execution", ["lnk-decoder", "executed-programs"]],
  ["Persistence", ["autoruns-inventory"]],
  ["Devices", ["usb-history"]],
  ["Browser & Web", ["browser-forensics"]],
  ["Credential Stores", ["credential-stores"]],
  ["Filesystem", ["ads-scanner", "media-players", "pii-scanner", "activity-timeline"]],
];

const here = path.dirname(fileURLToPath(import.meta.url));
const hostBin = () => process.env.CORVANTIX_TESTHOST_BIN;
// The recording helper of the C++ tests: each start appends its arguments, "[ARG]"
// each, as one line to "<its path>.calls".
const recorder = () => path.join(path.dirname(hostBin()), "tests", "cvx_record");

let host;
let browser;

const hostPath = (windowsPath) => path.join(host.winroot, "C", ...windowsPath.slice(3).split("\\"));

async function place(windowsPath, bytes) {
  await mkdir(path.dirname(hostPath(windowsPath)), { recursive: true });
  await writeFile(hostPath(windowsPath), bytes);
}

before(async () => {
  host = await startHost({ env: { USER } });
  await promisify(execFile)(hostBin(), ["--import-reg", path.join(here, "fixtures", "forensics.reg")], {
    env: { ...process.env, CORVANTIX_WINROOT: host.winroot },
  });
  await place(`${RECENT}\\Report.docx.lnk`, shellLink(REPORT, { times: { write: Date.UTC(2026, 2, 1, 9, 30) }, size: 20480 }));
  await place(`${RECENT}\\Budget.xlsx.lnk`, shellLink(BUDGET, { times: { write: Date.UTC(2026, 1, 14, 17, 5) }, size: 4096 }));
  await place(REPORT, "report");
  await mkdir(path.dirname(hostPath(EXPLORER)), { recursive: true });
  await copyFile(recorder(), hostPath(EXPLORER));
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

async function openForensics({ prefs = {}, acknowledged = false } = {}) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  await spyOnBridge(page);
  await page.addInitScript(
    ([stored, ack]) => {
      localStorage.setItem("corvantix:prefs", JSON.stringify(stored));
      if (ack) localStorage.setItem("corvantix:forensics:first-visit-acked", "true");
    },
    [prefs, acknowledged],
  );
  await recordToasts(page);
  await skipFirstStartNotices(page);
  await page.goto(host.url);
  await page.locator(".sidebar-nav .nav-item", { has: page.locator(".nav-label", { hasText: "Forensics" }) }).first().click();
  await page.locator(acknowledged ? ".forensics-card" : ".forensics-notice").first().waitFor();
  return { page, errors };
}

const calls = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);
const card = (page, id) => page.locator(`.forensics-card[data-artifact-id="${id}"]`);
const toastShown = (page, text) => page.waitForFunction((t) => window.__toasts.includes(t), text, { polling: 100 });

/** The audit log's lines, parsed. */
async function auditLines() {
  const file = hostPath(`${DATA}\\forensic-audit.log`);
  if (!existsSync(file)) return [];
  return (await readFile(file, "utf8"))
    .split("\n")
    .filter((l) => l.trim() !== "")
    .map((l) => JSON.parse(l));
}

/** The lines the fake at `windowsPath` has recorded once `count` starts have written theirs. */
const recorded = (windowsPath, count) => recordedStarts(hostPath(windowsPath), count);

async function shoot(t, page, name, mask = []) {
  await page.evaluate(() => document.fonts.ready);
  await page.waitForFunction(() => !document.getAnimations().some((a) => a instanceof CSSTransition), null, { polling: 100 });
  await page.mouse.move(0, 0);
  const shot = await shotWithout(page, ".toast-stack", { mask });
  await matchBaseline(t, page, shot, name);
}

/** What changes from run to run: the read's duration and the snapshots' times. */
const volatile = (page) => [
  page.locator(".forensics-stats > span:nth-child(3)"),
  page.locator(".drift-row:not(.drift-head) > span:first-child"),
];

/** Opens a card and waits for whatever its read ends in: a page or a failure. */
async function readCard(page, id) {
  await card(page, id).locator(".forensics-card-run").click();
  const results = card(page, id).locator(".forensics-card-results");
  await results.locator(".forensics-stats, .forensics-state-error").first().waitFor();
  return results;
}

test("a person acknowledges the notice, reads the shortcuts, expands one and reveals its target", GUARD, async () => {
  const { page, errors } = await openForensics();
  assert.equal(await page.locator(".main h1.page-title").textContent(), "🔬Forensics");
  assert.equal(
    await page.locator(".main .page-subtitle").textContent(),
    "Read-only inspection of Windows activity, persistence, and execution artifacts.",
  );
  assert.deepEqual(await calls(page, "list_forensic_artifacts"), []);
  await page.getByRole("button", { name: "I understand - open Forensics" }).click();
  await page.locator(".forensics-card").first().waitFor();
  assert.equal(await page.evaluate(() => localStorage.getItem("corvantix:forensics:first-visit-acked")), "true");

  // Every registered collector, in its pillar.
  const shown = await page.locator(".forensics-category").evaluateAll((sections) =>
    sections.map((s) => [
      s.querySelector(".forensics-category-heading").childNodes[1].textContent,
      [...s.querySelectorAll(".forensics-card")].map((c) => c.dataset.artifactId),
    ]),
  );
  assert.deepEqual(shown, PILLARS);
  assert.equal(await card(page, "executed-programs").locator(".forensics-badge-admin").textContent(), "🛡 admin");

  const before = (await auditLines()).length;
  const results = await readCard(page, "lnk-decoder");
  assert.match(await results.locator(".forensics-stats").textContent(), /^2 records\d+ sources? scanned\d+ ms↻ Re-scan$/);
  assert.deepEqual(
    (await results.locator(".forensics-row .forensics-primary").allTextContents()).sort(),
    [BUDGET, REPORT],
  );
  assert.deepEqual(
    (await results.locator(".forensics-row .forensics-secondary").allTextContents()).sort(),
    ["Budget.xlsx.lnk", "Report.docx.lnk"],
  );

  const report = results.locator(".forensics-row", { has: page.locator(".forensics-primary", { hasText: "Report.docx" }) });
  await report.click();
  const fields = results.locator(".forensics-row-expanded .forensics-field");
  await fields.first().waitFor();
  const target = fields.filter({ has: page.locator("dt", { hasText: "targetPath" }) });
  assert.equal(await target.locator(".forensics-tier").textContent(), "path");
  assert.equal(await target.locator("dd code").textContent(), REPORT);
  assert.equal(await fields.filter({ has: page.locator("dt", { hasText: "targetFileSize" }) }).locator("dd code").textContent(), "20,480");
  assert.equal(await target.locator(".forensics-path-btn").count(), 2);
  await target.getByRole("button", { name: "Reveal in Explorer" }).click();
  assert.deepEqual(await recorded(EXPLORER, 1), [`[/select,${REPORT}]`]);
  await target.getByRole("button", { name: "Copy path to clipboard" }).click();

  await results.getByRole("button", { name: "↻ Re-scan" }).click();
  await page.waitForFunction(
    () => window.__calls.filter((c) => c.cmd === "read_forensic_artifact_page").length === 2,
    null,
    { polling: 100 },
  );
  await results.locator(".forensics-stats").waitFor();
  assert.deepEqual(
    (await calls(page, "read_forensic_artifact_page")).map((a) => a.request),
    Array(2).fill({ artifactId: "lnk-decoder", query: { includeUndated: true }, limits: { maxRecords: 5000, timeoutMs: 30000 } }),
  );
  const lines = (await auditLines()).slice(before);
  assert.deepEqual(
    lines.map((l) => [l.eventType, l.artifactId, l.recordCount, l.ok]),
    [
      ["forensic_read", "lnk-decoder", 2, true],
      ["forensic_read", "lnk-decoder", 2, true],
    ],
  );
  assert.deepEqual(errors, []);
  await page.close();
});

test("the other collectors answer from the stand-in, each read with its audit line", GUARD, async () => {
  const { page, errors } = await openForensics({ acknowledged: true });
  const cells = (results) =>
    results.locator(".forensics-row").evaluateAll((rows) => rows.map((r) => [...r.children].slice(1, 3).map((c) => c.textContent)));
  const start = (await auditLines()).length;
  const usb = await readCard(page, "usb-history");
  assert.deepEqual(await cells(usb), [["SanDisk Ultra USB Device", "USBSTOR\\Disk&Ven_SanDisk&Prod_Ultra&Rev_1.00"]]);
  const autoruns = await readCard(page, "autoruns-inventory");
  assert.deepEqual(await cells(autoruns), [["Notes", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"]]);
  await autoruns.locator(".forensics-row").click();
  assert.ok((await autoruns.locator(".forensics-row-expanded dd").allTextContents()).includes('"C:\\Apps\\notes.exe" --tray'));
  assert.deepEqual(
    (await auditLines()).slice(start).map((l) => [l.artifactId, l.recordCount, l.ok]),
    [
      ["usb-history", 1, true],
      ["autoruns-inventory", 1, true],
    ],
  );

  // Administrator only: the read goes through the elevated worker (on the stand-in an
  // ordinary child marked elevated), which finds no Prefetch folder there.
  const before = (await auditLines()).length;
  const executed = await readCard(page, "executed-programs");
  assert.match(await executed.locator(".forensics-stats").textContent(), /^0 records1 source scanned\d+ ms1 warning↻ Re-scan$/);
  await executed.getByText("No records found. This is normal for clean systems or empty source locations.").waitFor();
  assert.deepEqual(await executed.locator(".forensics-warnings li").allTextContents(), [
    "read prefetch dir C:\\Windows\\Prefetch: No such file or directory (os error 2)",
  ]);
  // One line from the worker's read and one from the client's.
  assert.deepEqual(
    (await auditLines()).slice(before).map((l) => [l.artifactId, l.recordCount, l.ok]),
    [
      ["executed-programs", 0, true],
      ["executed-programs", 0, true],
    ],
  );
  assert.deepEqual(errors, []);
  await page.close();
});

test("the Drift tab takes two snapshots, compares them and deletes one", GUARD, async () => {
  const { page, errors } = await openForensics({ acknowledged: true });
  await page.getByRole("tab", { name: /Drift/ }).click();
  assert.equal(
    await page.locator(".main .page-subtitle").textContent(),
    "Snapshot what's installed and running, then see what changed since.",
  );
  await page.getByText("No snapshots yet").waitFor();
  await page.getByRole("button", { name: "Take snapshot" }).click();
  await toastShown(page, "Snapshot captured");
  await page.locator(".drift-row:not(.drift-head)").first().waitFor();

  // A snapshot is named after its whole second, and a second one of the same second
  // replaces it: the next starts more than a second after this one ended.
  await new Promise((resolve) => setTimeout(resolve, 1100));
  // A new Startup-folder shortcut between the two snapshots.
  await place(`${STARTUP}\\Notes.lnk`, shellLink("C:\\Apps\\notes.exe"));
  await page.getByRole("button", { name: "Take snapshot" }).click();
  await page.waitForFunction(() => document.querySelectorAll(".drift-row:not(.drift-head)").length === 2, null, { polling: 100 });
  const startup = page.locator(".section", { has: page.locator(".section-title", { hasText: /^Startup$/ }) });
  await startup.waitFor();
  assert.equal(await startup.locator(".section-meta").textContent(), "+1 added");
  assert.match(await startup.locator(".drift-line.added").textContent(), /^\+ .*Notes/);
  const [newest, older] = await page.locator(".drift-row:not(.drift-head)").evaluateAll((rows) => rows.map((r) => r.dataset.file));
  assert.deepEqual((await calls(page, "drift_diff")).at(-1), { beforeFile: older, afterFile: newest });

  await page.locator(".drift-row:not(.drift-head)").nth(1).getByRole("button", { name: "Delete" }).click();
  const dialog = page.getByRole("alertdialog");
  await dialog.getByText(`Delete the drift snapshot "${older}"? This cannot be undone.`).waitFor();
  await dialog.getByRole("button", { name: "Delete", exact: true }).click();
  await toastShown(page, "Snapshot deleted");
  await page.waitForFunction(() => document.querySelectorAll(".drift-row:not(.drift-head)").length === 1, null, { polling: 100 });
  assert.equal(await page.locator(".section-title", { hasText: /^Startup$/ }).count(), 0);
  const left = await readdir(hostPath(`${DATA}\\drift`));
  assert.equal(left.length, 1);
  assert.equal(`${DATA}\\drift\\${left[0]}`.toLowerCase(), newest.toLowerCase());
  assert.deepEqual(errors, []);
  await page.close();
});

for (const theme of ["dark", "light"]) {
  test(`screenshots of the Forensics hub in the ${theme} theme`, GUARD, async (t) => {
    const { page, errors } = await openForensics({ prefs: { theme } });
    await shoot(t, page, `forensics-1280x920-${theme}-notice.png`);
    await page.getByRole("button", { name: "I understand - open Forensics" }).click();
    await page.locator(".forensics-card").first().waitFor();
    await shoot(t, page, `forensics-1280x920-${theme}-catalogue.png`);
    const results = await readCard(page, "lnk-decoder");
    await results.locator(".forensics-row", { has: page.locator(".forensics-primary", { hasText: "Report.docx" }) }).click();
    await results.locator(".forensics-row-expanded").waitFor();
    await shoot(t, page, `forensics-1280x920-${theme}-open-card.png`, volatile(page));
    await page.getByRole("tab", { name: /Drift/ }).click();
    await page.locator(".drift-row:not(.drift-head), .empty-state").first().waitFor();
    await shoot(t, page, `forensics-1280x920-${theme}-drift.png`, volatile(page));
    assert.deepEqual(errors, []);
    await page.close();
  });
}
