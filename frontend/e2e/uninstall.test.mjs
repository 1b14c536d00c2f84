// The Uninstall hub's Apps tab against a test host of its own: the stand-in registry
// seeded from a .reg file of installed programs, their .ico files on the stand-in drive,
// and recording fakes in place of the uninstallers. A person finds a program, reads its
// details and starts its uninstaller; the fakes' recorded arguments and the audit log
// show what the back-end launched. Screenshots of the tab in both themes.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { copyFile, mkdir } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { after, before, test } from "node:test";
import { clickNavItem, matchPageBaseline, openAppPage, openBrowser, recordedStarts, startHost, toastShown } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 120_000 };

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, "..", "..");
const hostBin = () => process.env.CORVANTIX_TESTHOST_BIN;
// The recording helper of the C++ tests: each start appends its arguments, "[ARG]"
// each, as one line to "<its path>.calls".
const recorder = () => path.join(path.dirname(hostBin()), "tests", "cvx_record");

const FAKES = {
  paint: "C:\\Program Files\\Acme Paint\\uninstall.exe",
  msiexec: "C:\\Windows\\System32\\MsiExec.exe",
  timer: "C:\\Apps\\Timer\\uninstall.exe",
};
const ICONS = {
  "C:\\Program Files\\Acme Paint\\paint.ico": "app32.ico",
  "C:\\Program Files\\Contoso Notes\\notes.ico": "no_alpha.ico",
  "C:\\Apps\\Timer\\timer.ico": "app32.ico",
};

let host;
let browser;

const hostPath = (windowsPath) => path.join(host.winroot, "C", ...windowsPath.slice(3).split("\\"));

async function place(source, windowsPath) {
  await mkdir(path.dirname(hostPath(windowsPath)), { recursive: true });
  await copyFile(source, hostPath(windowsPath));
}

before(async () => {
  host = await startHost();
  await promisify(execFile)(hostBin(), ["--import-reg", path.join(here, "fixtures", "installed-apps.reg")], {
    env: { ...process.env, CORVANTIX_WINROOT: host.winroot },
  });
  for (const fake of Object.values(FAKES)) await place(recorder(), fake);
  for (const [icon, fixture] of Object.entries(ICONS)) {
    await place(path.join(repoRoot, "tests", "fixtures", "icons", fixture), icon);
  }
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

async function openApps(prefs = {}) {
  const { page, errors } = await openAppPage(browser, host, { ready: ".sidebar", consoleErrors: true, prefs });
  await clickNavItem(page, "Uninstall");
  await page.locator(".apps-row").first().waitFor();
  return { page, errors };
}

const invoke = (page, cmd, args = {}) => page.evaluate(([c, a]) => window.__CORVANTIX__.invoke(c, a), [cmd, args]);
const names = (page) => page.locator(".apps-row .app-name").allTextContents();
const row = (page, name) => page.locator(".apps-row-group", { has: page.locator(".app-name", { hasText: name }) });
const chip = (page, label) => page.locator(".uninstaller-chip", { hasText: label });
const calls = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);
const confirm = async (page, title, button) => {
  const dialog = page.getByRole("alertdialog");
  await dialog.getByText(title).waitFor();
  await dialog.getByRole("button", { name: button, exact: true }).click();
  await dialog.waitFor({ state: "detached" });
};

/** The lines the fake at `windowsPath` has recorded once `count` starts have written theirs. */
const recorded = (windowsPath, count) => recordedStarts(hostPath(windowsPath), count);

async function shoot(t, page, name) {
  await page.waitForFunction(() => [...document.images].every((img) => img.complete));
  await matchPageBaseline(t, page, name);
}

test("a person finds a program, reads its details and starts its uninstaller", GUARD, async () => {
  const { page, errors } = await openApps();
  assert.equal(await page.locator(".main h1.page-title").textContent(), "🗑️Uninstall");
  // Apps alone at start, by size; the runtime waits behind its chip.
  assert.deepEqual(await names(page), ["Zoom Workplace", "Acme Paint", "Contoso Notes", "Timer Tool"]);
  assert.deepEqual(await page.locator(".uninstaller-chip").allTextContents(), [
    "📦Apps4",
    "⚙️Runtimes1",
    "🔌Drivers0",
    "🧩Components0",
  ]);
  assert.equal(await chip(page, "Apps").getAttribute("title"), "Hide apps (4)");
  // Icons from the .ico files; the program without one shows its letter tile.
  await page.waitForFunction(() => document.querySelectorAll(".apps-row img.app-icon").length === 3);
  assert.equal(await row(page, "Zoom Workplace").locator(".app-icon-fallback").textContent(), "Z");
  assert.match(await row(page, "Acme Paint").locator("img.app-icon").getAttribute("src"), /^data:image\/png;base64,/);
  assert.equal(await row(page, "Acme Paint").locator(".apps-col-num").textContent(), "50.0 MB");
  assert.equal(await row(page, "Acme Paint").locator(".apps-col").nth(3).textContent(), "2023-03-01");
  // With or without the caret of a silent form, every row's Uninstall button stands in one line.
  const carets = await page.locator(".apps-row .split-btn-caret").count();
  assert.ok(carets > 0 && carets < 4, `${carets} of 4 rows with a caret`);
  const lefts = await page
    .locator(".apps-row .split-btn-primary")
    .evaluateAll((buttons) => buttons.map((b) => b.getBoundingClientRect().left));
  assert.deepEqual(lefts, Array(4).fill(lefts[0]));

  await chip(page, "Runtimes").click();
  assert.ok((await names(page)).includes("Microsoft Visual C++ 2022 Redistributable (x64)"));
  await chip(page, "Runtimes").click();

  await page.getByRole("columnheader", { name: /^Name/ }).click();
  assert.deepEqual(await names(page), ["Acme Paint", "Contoso Notes", "Timer Tool", "Zoom Workplace"]);
  assert.equal(await page.getByRole("columnheader", { name: /^Name/ }).textContent(), "Name ▲");

  await page.getByPlaceholder("Search by name or publisher…").fill("acme software");
  assert.deepEqual(await names(page), ["Acme Paint"]);

  const acme = row(page, "Acme Paint");
  await acme.getByRole("button", { name: "Show details" }).click();
  const details = acme.locator(".apps-row-details");
  assert.deepEqual(await details.locator("dt").allTextContents(), [
    "Version",
    "Publisher",
    "Install location",
    "Source",
    "Uninstall string",
    "Silent uninstall",
    "Vendor URL",
  ]);
  assert.equal(await details.locator("dd").nth(0).textContent(), "2.1.0");
  assert.equal(await details.locator("dd").nth(4).textContent(), '"C:\\Program Files\\Acme Paint\\uninstall.exe" /remove');
  assert.equal(await details.getByRole("link", { name: "https://acme.example/paint" }).getAttribute("rel"), "noopener noreferrer");

  await acme.getByRole("button", { name: "Uninstall", exact: true }).click();
  await confirm(page, "Uninstall Acme Paint?", "Uninstall");
  await toastShown(page, "Uninstaller launched for Acme Paint");
  assert.deepEqual(await recorded(FAKES.paint, 1), ["[/remove]"]);

  await acme.getByRole("button", { name: "More options" }).click();
  const silent = acme.getByRole("menuitem", { name: "Silent uninstall" });
  assert.equal(await silent.getAttribute("title"), "Run the vendor's silent/quiet switches - no UI");
  await silent.click();
  await page.getByRole("alertdialog").getByText(/in silent mode\./).waitFor();
  await confirm(page, "Uninstall Acme Paint?", "Uninstall");
  assert.deepEqual(await recorded(FAKES.paint, 2), ["[/remove]", "[/remove] [/silent]"]);
  assert.deepEqual(await calls(page, "uninstall_app"), [
    { appId: "HKLM::AcmePaint", quiet: false },
    { appId: "HKLM::AcmePaint", quiet: true },
  ]);

  const audit = await invoke(page, "audit_log_read", { limit: 50, offset: 0 });
  assert.deepEqual(
    audit.entries.filter((e) => e.action.startsWith("uninstall")).map((e) => [e.action, e.target]).sort(),
    [
      ["uninstall", "Acme Paint (id=HKLM::AcmePaint)"],
      ["uninstall-quiet", "Acme Paint (id=HKLM::AcmePaint)"],
    ],
  );
  assert.deepEqual(errors, []);
  await page.close();
});

test("a script address from the registry stays plain text", GUARD, async () => {
  const { page, errors } = await openApps();
  const zoom = row(page, "Zoom Workplace");
  await zoom.getByRole("button", { name: "Show details" }).click();
  const dd = zoom.locator(".apps-row-details dd").last();
  assert.equal(await dd.textContent(), "javascript:alert(document.domain)");
  assert.equal(await zoom.locator(".apps-row-details a").count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test("a bulk uninstall of two rows starts both, the MSI one quietly, and refreshes", GUARD, async () => {
  const { page, errors } = await openApps();
  await row(page, "Contoso Notes").getByRole("checkbox").check();
  await row(page, "Timer Tool").getByRole("checkbox").check();
  // The head checkbox shows the mixed state for two of four rows.
  assert.equal(await page.getByRole("checkbox", { name: "Select all visible apps" }).evaluate((b) => b.indeterminate), true);
  // A selected row hidden by the search still goes.
  await page.getByPlaceholder("Search by name or publisher…").fill("timer");
  assert.deepEqual(await names(page), ["Timer Tool"]);
  const before = (await calls(page, "list_installed_apps")).length;
  await page.getByRole("button", { name: "Uninstall (2)" }).click();
  await confirm(page, "Uninstall 2 apps?", "Uninstall 2");
  await toastShown(page, "Uninstaller launched for Contoso Notes");
  await toastShown(page, "Uninstaller launched for Timer Tool");
  assert.deepEqual(await recorded(FAKES.msiexec, 1), ["[/X{5B7E2A10-4C3D-4E8F-9A21-7D6C5B4A3F20}] [/quiet] [/norestart]"]);
  assert.deepEqual(await recorded(FAKES.timer, 1), ["[/S]"]);
  assert.deepEqual(await calls(page, "uninstall_app"), [
    { appId: "HKLM::{5B7E2A10-4C3D-4E8F-9A21-7D6C5B4A3F20}", quiet: true },
    { appId: "HKCU::TimerTool", quiet: false },
  ]);
  // The refresh after the last one reads the list again and clears the selection.
  await page.waitForFunction((n) => window.__calls.filter((c) => c.cmd === "list_installed_apps").length > n, before);
  await page.locator(".single-scan-toolbar .btn-danger", { hasText: /^Uninstall$/ }).waitFor();
  const audit = await invoke(page, "audit_log_read", { limit: 50, offset: 0 });
  const targets = audit.entries.map((e) => [e.action, e.target]);
  assert.ok(targets.some(([a, t]) => a === "uninstall-quiet" && t === "Contoso Notes (id=HKLM::{5B7E2A10-4C3D-4E8F-9A21-7D6C5B4A3F20})"));
  assert.ok(targets.some(([a, t]) => a === "uninstall" && t === "Timer Tool (id=HKCU::TimerTool)"));
  assert.deepEqual(errors, []);
  await page.close();
});

for (const theme of ["dark", "light"]) {
  test(`screenshots of the Apps tab in the ${theme} theme`, GUARD, async (t) => {
    const { page, errors } = await openApps({ theme });
    await page.waitForFunction(() => document.querySelectorAll(".apps-row img.app-icon").length === 3);
    await shoot(t, page, `uninstall-apps-1280x920-${theme}-loaded.png`);
    await row(page, "Acme Paint").getByRole("button", { name: "Show details" }).click();
    await shoot(t, page, `uninstall-apps-1280x920-${theme}-expanded.png`);
    await page.getByPlaceholder("Search by name or publisher…").fill("no such program");
    await page.getByText("No apps match").waitFor();
    await shoot(t, page, `uninstall-apps-1280x920-${theme}-no-match.png`);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
