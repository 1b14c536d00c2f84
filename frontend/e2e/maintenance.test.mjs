// Maintenance against the real back-end, with tests/tools/fake_cmd as the stand-in's
// System32\cmd.exe: "Flush DNS Cache" runs in this process and its log fills live;
// "SFC Scan" needs rights and goes through the stand-in's elevated worker; "Storage
// Cleanup" asks first and offers a restore point; a held run is aborted.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { openBrowser, startHost } from "./harness.mjs";
import { POLL, dialogButton, installFakeCmd, openScreen, shoot, toastShown } from "./standins.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 180_000 };

let host;
let browser;

before(async () => {
  host = await startHost({ env: { USER: "user" } });
  await installFakeCmd(host.winroot);
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

async function openMaintenance() {
  const opened = await openScreen(browser, host, "Maintenance");
  await opened.page.locator(".maint-card").first().waitFor();
  return opened;
}

const card = (page, id) => page.locator(`.maint-card[data-task="${id}"]`);

test("maintenance: Flush DNS Cache runs, its log shows the lines, the badge reads exit 0", GUARD, async (t) => {
  const { page, errors } = await openMaintenance();
  assert.deepEqual(await page.locator(".maint-section-title").allTextContents(), ["Repair", "Cache", "Network"]);
  assert.equal(await page.locator(".maint-card").count(), 12);
  assert.deepEqual(await card(page, "net-flushdns").locator(".pill").allTextContents(), ["low risk"]);
  await shoot(t, page, "maintenance-1280x920-dark-cards.png");

  await card(page, "net-flushdns").getByRole("button", { name: "▶ Run" }).click();
  await toastShown(page, "Flush DNS Cache finished (exit 0)");
  assert.equal(await card(page, "net-flushdns").locator(".maint-last-run .pill").textContent(), "✓ exit 0");
  await card(page, "net-flushdns").getByRole("button", { name: "Log" }).click();
  const modal = page.getByRole("dialog", { name: "Flush DNS Cache log" });
  // Lines may still arrive shortly after the answer.
  await page.waitForFunction(() => document.querySelectorAll(".maint-log-modal .log-pane-line").length >= 3, null, POLL);
  const lines = await modal.locator(".log-pane-line").evaluateAll((l) => l.map((e) => [e.className.replace("log-pane-line ", ""), e.textContent]));
  assert.deepEqual(lines.find(([, text]) => text.startsWith("$ ")), ["stream-info", "$ ipconfig.exe /flushdns"]);
  assert.ok(lines.some((l) => l[0] === "stream-stdout" && l[1] === "ran: ipconfig.exe /flushdns"), JSON.stringify(lines));
  assert.ok(lines.some((l) => l[0] === "stream-stderr" && l[1] === "fake cmd"), JSON.stringify(lines));
  // The two pipes' lines arrive in either order, and the page behind was scrolled by the
  // clicks as far as a busy machine let it: both are fixed before the picture.
  await card(page, "net-flushdns").evaluate((e) => e.scrollIntoView({ block: "start", behavior: "instant" }));
  await shoot(t, page, "maintenance-1280x920-dark-log.png", [".maint-log-modal .log-pane-line:not(.stream-info)"]);
  await page.keyboard.press("Escape");
  await modal.waitFor({ state: "detached" });
  assert.deepEqual(errors, []);
  await page.close();
});

test("maintenance: SFC Scan goes through the elevated worker; Storage Cleanup asks, offers a restore point, then runs", GUARD, async () => {
  const { page, errors } = await openMaintenance();
  await card(page, "sfc-scan").getByRole("button", { name: "▶ Run" }).click();
  // Either finished or still running: a fast worker may already be done.
  await page.waitForFunction(
    () => document.querySelector('.maint-card[data-task="sfc-scan"] .maint-last-run .pill') !== null,
    null,
    POLL,
  );
  const badge = await card(page, "sfc-scan").locator(".maint-last-run .pill").textContent();
  const toast = await page.evaluate(() => window.__toasts.find((x) => x.startsWith("SFC Scan finished")));
  assert.match(badge, /^[✓✗] exit -?\d+$/);
  assert.ok(toast === `SFC Scan finished (exit ${badge.slice(7)})` || toast === `SFC Scan finished with errors (exit ${badge.slice(7)})`, toast);
  await card(page, "sfc-scan").getByRole("button", { name: "Log" }).click();
  await page.waitForFunction(
    () => [...document.querySelectorAll(".maint-log-modal .log-pane-line")].some((l) => l.textContent === "$ sfc.exe /scannow"),
    null,
    POLL,
  );
  await page.getByRole("button", { name: "Close" }).click();

  await card(page, "storage-cleanup").getByRole("button", { name: "▶ Run" }).click();
  await page.locator(".confirm-title", { hasText: "Storage Cleanup is irreversible" }).waitFor();
  await dialogButton(page, "Run").click();
  await page.locator(".confirm-title", { hasText: "Create restore point?" }).waitFor();
  assert.match(await page.locator(".confirm-message").textContent(), /"Corvantix: Storage Cleanup"/);
  await dialogButton(page, "Skip").click();
  await page.waitForFunction(
    () => window.__toasts.some((x) => x.startsWith("Storage Cleanup finished")),
    null,
    POLL,
  );
  assert.ok(
    await page.evaluate(() => window.__calls.some((c) => c.cmd === "run_maintenance_task" && c.args.id === "storage-cleanup")),
  );
  assert.equal(await page.evaluate(() => window.__calls.filter((c) => c.cmd === "create_restore_point").length), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test("maintenance: aborting a running task answers at once, and the run ends aborted", GUARD, async (t) => {
  const hold = path.join(host.winroot, "cmd-holding");
  await installFakeCmd(host.winroot, { holdFile: hold });
  try {
    const { page, errors } = await openMaintenance();
    await card(page, "net-flushdns").getByRole("button", { name: "▶ Run" }).click();
    await page.waitForFunction(
      () => document.querySelector('.maint-card[data-task="net-flushdns"]')?.classList.contains("is-running"),
      null,
      POLL,
    );
    // The child holds once it made its file, after its two lines.
    for (let i = 0; i < 1200 && !existsSync(hold); i++) await new Promise((r) => setTimeout(r, 100));
    assert.ok(existsSync(hold), "the fake cmd started");
    await page.waitForFunction(
      () => document.querySelector('.maint-card[data-task="net-flushdns"] .maint-running')?.textContent === "Running… 3 lines",
      null,
      POLL,
    );
    await shoot(t, page, "maintenance-1280x920-dark-running.png");
    await card(page, "net-flushdns").getByRole("button", { name: "✕ Abort" }).click();
    await page.locator(".confirm-title", { hasText: "Abort Flush DNS Cache?" }).waitFor();
    assert.equal(
      await page.locator(".confirm-message").textContent(),
      "This will terminate every process started by this task and any children it spawned. Continue?",
    );
    await dialogButton(page, "Abort").click();
    await toastShown(page, "Aborting Flush DNS Cache…");
    await toastShown(page, "Flush DNS Cache aborted");
    assert.equal(await card(page, "net-flushdns").locator(".maint-last-run .pill").textContent(), "✕ Aborted");
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    await installFakeCmd(host.winroot);
  }
});
