// Settings against a test host of its own: appearance changes the page at once, the
// PowerShell switch and an excluded folder reach the back-end, "Open data folder" starts
// the stand-in root's recording explorer.exe. Screenshots of the top and the bottom of
// the screen are compared with the reviewed baselines.
import assert from "node:assert/strict";
import { chmod, mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { matchPageBaseline, openAppPage, openBrowser, startHost, toastShown } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 120_000 };
const USER = "user";

let host;
let browser;
let explorerLog;

before(async () => {
  host = await startHost({ env: { USER } });
  // A recording stand-in for C:\Windows\explorer.exe: one line per start, its arguments.
  const windows = path.join(host.winroot, "C", "Windows");
  await mkdir(windows, { recursive: true });
  explorerLog = path.join(host.winroot, "explorer-starts.txt");
  const explorer = path.join(windows, "explorer.exe");
  await writeFile(explorer, `#!/bin/sh\nprintf '%s\\n' "$*" >> '${explorerLog}'\n`);
  await chmod(explorer, 0o755);
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

async function openSettings() {
  const { page, errors } = await openAppPage(browser, host);
  await page.locator(".sidebar-footer").getByRole("button", { name: "Settings" }).click();
  await page.locator(".settings-page").waitFor();
  return { page, errors };
}

const invoke = (page, cmd, args = {}) =>
  page.evaluate(([c, a]) => window.__CORVANTIX__.invoke(c, a), [cmd, args]);

const shoot = (t, page, name) => matchPageBaseline(t, page, name);

test("accent, theme and icon style change the page at once", GUARD, async (t) => {
  const { page, errors } = await openSettings();
  // The back-end answers its own version; no model server runs here.
  await page.getByText(/^Current version: \d+\.\d+\.\d+/).waitFor();
  await shoot(t, page, "settings-1280x920-dark-top.png");

  await page.getByRole("button", { name: "Rose" }).click();
  await page.getByRole("button", { name: "☀️ Light" }).click();
  await page.getByRole("button", { name: "◐ Monochrome" }).click();
  const look = await page.evaluate(() => ({
    accent: document.documentElement.dataset.accent,
    colour: document.documentElement.style.getPropertyValue("--accent"),
    theme: document.documentElement.dataset.theme,
    icons: document.body.dataset.iconStyle,
    stored: JSON.parse(localStorage.getItem("corvantix:prefs")),
  }));
  assert.deepEqual(
    { accent: look.accent, colour: look.colour, theme: look.theme, icons: look.icons },
    { accent: "rose", colour: "#ff5c8a", theme: "light", icons: "mono" },
  );
  assert.equal(Object.keys(look.stored).length, 17);
  assert.deepEqual(errors, []);
  await page.close();
});

test("the PowerShell switch and an excluded folder reach the back-end", GUARD, async () => {
  const { page, errors } = await openSettings();
  assert.equal(await invoke(page, "get_powershell_allowed"), true);
  await page.getByRole("switch", { name: "Allow PowerShell modules" }).click();
  await page.waitForFunction(() =>
    window.__calls.some((c) => c.cmd === "set_powershell_allowed" && c.args.allowed === false),
  );
  assert.equal(await invoke(page, "get_powershell_allowed"), false);

  const input = page.getByPlaceholder("C:\\Path\\To\\Skip");
  await input.fill("  D:\\Games  ");
  await input.press("Enter");
  await input.fill("d:\\games");
  await page.getByRole("button", { name: "Add", exact: true }).click();
  await toastShown(page, "That folder is already on the list");
  assert.equal(await input.inputValue(), "");
  await page.waitForFunction(() =>
    window.__calls.some((c) => c.cmd === "set_global_ignore_paths" && c.args.paths.length === 1),
  );
  const ignored = await invoke(page, "get_global_ignore_paths");
  assert.equal(ignored.length, 1);
  assert.match(ignored[0], /^d:\\games\\?$/i);
  assert.deepEqual(await page.locator(".ignore-paths-path").allTextContents(), ["D:\\Games"]);

  // Back on, so the next page of this host meets the default again.
  await page.getByRole("switch", { name: "Allow PowerShell modules" }).click();
  assert.deepEqual(errors, []);
  await page.close();
});

test("Open data folder starts Explorer on the data folder and says so", GUARD, async (t) => {
  const { page, errors } = await openSettings();
  await page.getByRole("button", { name: "📁 Open data folder" }).click();
  const toast = await page.waitForFunction(() => window.__toasts.find((text) => text.startsWith("Opened ")));
  const opened = (await toast.jsonValue()).slice("Opened ".length);
  assert.match(opened, /^C:\\Users\\user\\AppData\\/);
  await page.waitForFunction(async () => true);
  let starts = "";
  for (let i = 0; i < 200 && !starts.includes(opened); i++) {
    starts = await readFile(explorerLog, "utf8").catch(() => "");
    if (!starts.includes(opened)) await new Promise((r) => setTimeout(r, 25));
  }
  assert.equal(starts.trim(), opened);

  // The bottom of the page: audit size, the safety lines, System with About.
  await page.locator(".settings-about").scrollIntoViewIfNeeded();
  await page.evaluate(() => document.querySelector(".main").scrollTo(0, 1e6));
  await shoot(t, page, "settings-1280x920-dark-bottom.png");
  assert.deepEqual(errors, []);
  await page.close();
});
