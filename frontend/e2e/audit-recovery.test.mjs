// Audit Log and Recovery Center against a test host of their own: files of the stand-in
// drive sent to the Recycle Bin with delete_items appear as "recycle" lines, the search
// and the action filter narrow them, Export writes the CSV through the save dialog,
// Clear empties the log and Settings then shows 0 B. Recovery lists the recycled files
// beside an empty list of registry backups.
import assert from "node:assert/strict";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { clickNavItem, matchPageBaseline, openAppPage, openBrowser, startHost, toastShown } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 120_000 };
const USER = "user";
const TEMP = `C:\\Users\\${USER}\\AppData\\Local\\Temp`;
const FILES = [`${TEMP}\\old-setup.tmp`, `${TEMP}\\crash.dmp`, `${TEMP}\\notes.log`];
const EXPORT = `C:\\Users\\${USER}\\Documents\\audit.csv`;

let host;
let browser;

const hostPath = (windowsPath) => path.join(host.winroot, "C", ...windowsPath.slice(3).split("\\"));

before(async () => {
  host = await startHost({ env: { USER } });
  for (const [i, file] of FILES.entries()) {
    await mkdir(path.dirname(hostPath(file)), { recursive: true });
    await writeFile(hostPath(file), Buffer.alloc(1024 * (i + 1), 0x61));
  }
  await mkdir(path.dirname(hostPath(EXPORT)), { recursive: true });
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

const openApp = () => openAppPage(browser, host);

const invoke = (page, cmd, args = {}) =>
  page.evaluate(([c, a]) => window.__CORVANTIX__.invoke(c, a), [cmd, args]);
const targets = (page) => page.locator(".audit-row:not(.audit-head) .audit-target").allTextContents();

const shoot = (t, page, name, mask = []) => matchPageBaseline(t, page, name, "", { mask });

test("recycled files are listed, searched, filtered, exported and cleared", GUARD, async (t) => {
  const { page, errors } = await openApp();
  const results = await invoke(page, "delete_items", {
    items: FILES.map((file) => ({ path: file, kind: "file", valueName: null })),
  });
  assert.deepEqual(results.map((r) => r.ok), [true, true, true]);

  await clickNavItem(page, "Audit Log");
  await page.locator(".audit-row:not(.audit-head)").nth(2).waitFor();
  assert.deepEqual([...(await targets(page))].sort(), [...FILES].sort());
  assert.deepEqual(
    await page.locator(".audit-row:not(.audit-head) .pill").allTextContents(),
    ["recycle", "ok", "recycle", "ok", "recycle", "ok"],
  );
  assert.equal(await page.locator(".page-badge").textContent(), "3 entries");
  assert.equal(await page.getByTestId("audit-showing").textContent(), "Showing 1-3 of 3");
  // The time stamps change from run to run; everything else is compared.
  await shoot(t, page, "audit-log-1280x920-dark-entries.png", [
    page.locator(".audit-row:not(.audit-head) > :first-child"),
  ]);

  await page.getByPlaceholder("Search target or action…").fill("CRASH");
  await page.waitForFunction(() => document.querySelectorAll(".audit-row:not(.audit-head)").length === 1);
  assert.deepEqual(await targets(page), [FILES[1]]);
  await page.getByPlaceholder("Search target or action…").fill("");
  assert.equal(await page.locator(".filter-row .dropdown-trigger").getAttribute("title"), "Filter by audit action");
  await page.locator(".filter-row .dropdown-trigger").click();
  const hint = await page.locator(".dropdown-item", { hasText: "All actions" }).locator(".dropdown-item-hint").textContent();
  assert.equal(hint, "1 unique");
  await page.getByRole("option", { name: "recycle" }).click();
  await page.waitForFunction(() =>
    window.__calls.some((c) => c.cmd === "audit_log_read" && c.args.actionFilter === "recycle" && !("query" in c.args)),
  );
  await page.waitForFunction(() => document.querySelectorAll(".audit-row:not(.audit-head)").length === 3);

  // The save dialog is answered by the bridge spy.
  await page.evaluate((target) => (window.__answers["dialog:save"] = target), EXPORT);
  await page.getByRole("button", { name: "Export CSV" }).click();
  await toastShown(page, "Exported 3 rows");
  const saveCall = await page.evaluate(() => window.__calls.find((c) => c.cmd === "dialog:save").args);
  assert.match(saveCall.options.defaultPath, /^corvantix-audit-\d{4}-\d{2}-\d{2}\.csv$/);
  const csv = (await readFile(hostPath(EXPORT), "utf8")).split(/\r?\n/).filter(Boolean);
  assert.equal(csv[0], "timestamp,action,target,bytes,ok,error");
  assert.equal(csv.length, 4);

  // Recovery lists the same files beside the registry backups, of which there are none yet.
  await clickNavItem(page, "Recovery");
  await page.getByText("No registry backups yet").waitFor();
  const recycled = page.locator('ul[aria-label="Recycled files"] .recovery-row');
  await page.waitForFunction(
    () => document.querySelectorAll('ul[aria-label="Recycled files"] .recovery-row').length === 3,
  );
  assert.deepEqual(
    [...(await recycled.locator(".audit-mono").allTextContents())].sort(),
    [...FILES].sort(),
  );
  // The rows line up with the section's own text, not a list indent further in.
  const lefts = await page.locator('ul[aria-label="Recycled files"]').evaluate((list) => [
    list.closest("section, .section")?.querySelector(".section-desc")?.getBoundingClientRect().left,
    list.querySelector(".recovery-row").getBoundingClientRect().left,
  ]);
  assert.equal(lefts[1], lefts[0]);
  // How long ago each was recycled changes from run to run.
  await shoot(t, page, "recovery-1280x920-dark-recycled.png", [recycled.locator(".recovery-row-meta")]);

  const sizePill = () => page.getByText("Current size:").locator(".pill");
  await page.locator(".sidebar-footer").getByRole("button", { name: "Settings" }).click();
  await page.waitForFunction(() => /[1-9]/.test(document.querySelector(".settings-page .setting-help .pill")?.textContent ?? ""));
  assert.equal(await page.getByRole("button", { name: "🗑 Clear audit log" }).isDisabled(), false);

  await clickNavItem(page, "Audit Log");
  await page.locator(".audit-row:not(.audit-head)").nth(2).waitFor();
  await page.getByRole("button", { name: "Clear", exact: true }).click();
  await page.getByRole("alertdialog").getByRole("button", { name: "Clear log" }).click();
  await toastShown(page, "Audit log cleared");
  await page.getByText("No audit entries").waitFor();
  assert.equal(await page.getByRole("button", { name: "Export CSV" }).isDisabled(), true);
  assert.equal(await page.locator(".page-badge").count(), 0);

  await page.locator(".sidebar-footer").getByRole("button", { name: "Settings" }).click();
  await page.locator(".settings-page").waitFor();
  assert.equal(await invoke(page, "audit_log_size"), 0);
  assert.equal(await sizePill().textContent(), "0 B");
  assert.equal(await page.getByRole("button", { name: "🗑 Clear audit log" }).isDisabled(), true);
  assert.deepEqual(errors, []);
  await page.close();
});
