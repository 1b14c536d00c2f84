// App Updater against the real package commands, with Windows PowerShell played by the
// fake PowerShell of the stand-in drive: npm's listing names two outdated packages
// (winget is not on this machine and Scoop answers nothing). "Update" on one starts the
// upgrade through the same PowerShell, whose output shows live in the row's log while a
// gate holds the upgrade; once it ends, the success toast shows and the row is gone.
import assert from "node:assert/strict";
import { chmod, copyFile, mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { matchPageBaseline, openAppPage, openBrowser, startHost, waitUntil } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 180_000 };
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");

let host;
let browser;

const toolsDir = () => path.join(path.dirname(process.env.CORVANTIX_TESTHOST_BIN), "tests");
const powershell = () => path.join(host.winroot, "C", "Windows", "System32", "WindowsPowerShell", "v1.0", "powershell.exe");
const gate = () => path.join(host.winroot, "upgrade-may-end");

before(async () => {
  host = await startHost();
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

async function openUpdater() {
  const { page, errors } = await openAppPage(browser, host);
  await page.locator(".sidebar-nav .nav-item", { has: page.locator(".nav-label", { hasText: "App Updater" }) }).first().click();
  await page.locator(".app-updater-page").waitFor();
  return { page, errors };
}

const toastShown = (page, text) => page.waitForFunction((t) => window.__toasts.includes(t), text, { polling: 100 });
const row = (page, name) => page.locator(".updater-row", { has: page.locator(".updater-name", { hasText: new RegExp(`^${name}$`) }) });

// Windows PowerShell where the stand-in keeps it, with its recorded answers.
async function plantPowerShell() {
  const answers = `${powershell()}.answers`;
  await mkdir(answers, { recursive: true });
  await copyFile(path.join(toolsDir(), "fake_powershell"), powershell());
  await chmod(powershell(), 0o755);
  const listing = await readFile(path.join(repoRoot, "tests", "fixtures", "packages", "npm-outdated-global.json"), "utf8");
  await writeFile(path.join(answers, "1-npm-outdated.txt"), `#when npm outdated -g --json --long\n${listing}`);
  await writeFile(path.join(answers, "2-scoop-status.txt"), "#when scoop status\n");
  await writeFile(
    path.join(answers, "3-npm-install.txt"),
    `#when npm install -g\nchanged 1 package in 2s\n#run ${path.join(toolsDir(), "cvx_gate")} ${gate()} is-number@7.0.0\n`,
  );
}

test("with no package manager reachable everything is up to date", GUARD, async (t) => {
  const { page, errors } = await openUpdater();
  await page.locator(".empty-state-title", { hasText: "All up to date" }).waitFor();
  assert.equal(await page.getByRole("button", { name: /Update Selected/ }).isDisabled(), true);
  await matchPageBaseline(t, page, "app-updater-1280x920-dark-up-to-date.png");
  assert.deepEqual(errors, []);
  await page.close();
});

test("an npm package: its row, Update, the live log, the success toast, the row gone", GUARD, async (t) => {
  await plantPowerShell();
  const { page, errors } = await openUpdater();
  // A new page lists afresh, now through the planted PowerShell.
  await row(page, "is-number").waitFor();
  assert.deepEqual(await page.locator(".upd-group-head").allTextContents(), ["📕 npm (global) · 2"]);
  assert.deepEqual(await page.locator(".updater-name").allTextContents(), ["is-number", "left-pad"]);
  assert.equal(await row(page, "is-number").locator(".upd-bump-pill").textContent(), "Major version");
  assert.equal(await page.getByRole("button", { name: /Update Selected/ }).textContent(), "▶ Update Selected (2)");
  await matchPageBaseline(t, page, "app-updater-1280x920-dark-list.png");

  await row(page, "is-number").getByRole("button", { name: "Update" }).click();
  const log = row(page, "is-number").locator(".log-pane-line");
  await page.waitForFunction(
    () => [...document.querySelectorAll(".updater-row .log-pane-line")].map((l) => l.textContent).includes("changed 1 package in 2s"),
    null,
    { polling: 100 },
  );
  assert.deepEqual((await log.allTextContents()).slice(0, 2), ["$ npm install -g is-number@latest", "changed 1 package in 2s"]);
  await row(page, "is-number").getByRole("button", { name: "✕ Abort" }).waitFor();
  assert.equal(await row(page, "left-pad").getByRole("button", { name: "Update" }).isDisabled(), true);
  await matchPageBaseline(t, page, "app-updater-1280x920-dark-running.png");

  await writeFile(gate(), "");
  await toastShown(page, "is-number upgraded");
  await row(page, "is-number").waitFor({ state: "detached" });
  assert.deepEqual(await page.locator(".updater-name").allTextContents(), ["left-pad"]);
  assert.equal(await page.getByRole("button", { name: /Update Selected/ }).textContent(), "▶ Update Selected (1)");
  assert.deepEqual(errors, []);
  await page.close();
});
