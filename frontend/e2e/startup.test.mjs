// The Startup hub against the real back-end on a stand-in seeded here: HKCU Run values
// in the emulated registry's hive file and Startup-folder shortcuts built byte by byte,
// one Run value and one shortcut pointing at files that do not exist. A Run value is
// disabled after the confirmation and undone; on the Broken tab both broken items are
// removed, the shortcut found in the stand-in's Recycle Bin and the value's .reg backup
// in registry-backups.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdir, readdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { clickNavItem, matchPageBaseline, openAppPage, openBrowser, startHost, toastShown } from "./harness.mjs";
import { shellLink as shortcut } from "./shellLinks.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 180_000 };
const USER = "user";
const RUN_KEY = ["SOFTWARE", "Microsoft", "Windows", "CurrentVersion", "Run"];
const STARTUP = `C:\\Users\\${USER}\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup`;
const VANISHED = `${STARTUP}\\Vanished.lnk`;

let host;
let browser;

const hostPath = (windowsPath) => path.join(host.winroot, "C", ...windowsPath.slice(3).split("\\"));

const text = (s) => Buffer.concat([Buffer.from(s, "utf16le"), Buffer.alloc(2)]).toString("hex");
const node = (name, values = [], keys = []) => ({ name, lastWrite: 0, values, keys });

async function seed() {
  const run = node(RUN_KEY.at(-1), [
    { name: "Helper", type: 1, data: text("C:\\Apps\\helper.exe --tray") },
    { name: "Gone", type: 1, data: text('"C:\\Apps\\gone.exe" --minimized') },
  ]);
  let tree = run;
  for (const part of RUN_KEY.slice(0, -1).reverse()) tree = node(part, [], [tree]);
  await mkdir(path.join(host.winroot, "registry"), { recursive: true });
  await writeFile(path.join(host.winroot, "registry", "HKCU.json"), JSON.stringify(node("", [], [tree])));
  await mkdir(hostPath("C:\\Apps"), { recursive: true });
  await writeFile(hostPath("C:\\Apps\\helper.exe"), "MZ");
  await writeFile(hostPath("C:\\Apps\\notes.exe"), "MZ");
  await mkdir(hostPath(STARTUP), { recursive: true });
  await writeFile(hostPath(`${STARTUP}\\Notes.lnk`), shortcut("C:\\Apps\\notes.exe"));
  await writeFile(hostPath(VANISHED), shortcut("C:\\Apps\\vanished.exe"));
}

before(async () => {
  host = await startHost({ env: { USER } });
  await seed();
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

const openApp = () => openAppPage(browser, host);


const shoot = (t, page, name) => matchPageBaseline(t, page, name, ".undo-ribbon");

/** The names of the values of the seeded Run key, read from the hive file. */
async function runValueNames() {
  let at = JSON.parse(await readFile(path.join(host.winroot, "registry", "HKCU.json"), "utf8"));
  for (const part of RUN_KEY) {
    at = at.keys.find((k) => k.name.toLowerCase() === part.toLowerCase());
    if (!at) return [];
  }
  return at.values.map((v) => v.name).sort();
}

test("startup: disable a Run value after the confirmation and undo it; remove both broken items", GUARD, async (t) => {
  const { page, errors } = await openApp();
  await clickNavItem(page, "Startup");
  const helper = page.locator(".startup-row", { has: page.locator(".startup-name", { hasText: "Helper" }) });
  await helper.waitFor();
  await page.locator(".startup-row").nth(3).waitFor();
  await shoot(t, page, "startup-1280x920-dark-active.png");

  await helper.getByRole("switch").click();
  const dialog = page.getByRole("alertdialog");
  await dialog.getByText("Disable registry value: HKCU Run\\Helper").waitFor();
  await dialog.getByRole("button", { name: "Disable" }).click();
  await page.waitForFunction(() => window.__toasts.some((x) => x.startsWith("Disabled")));
  await helper.locator('[role="switch"][aria-checked="false"]').waitFor();
  assert.deepEqual(await runValueNames(), ["CorvantixDisabled__Helper", "Gone"]);

  await page.locator(".undo-ribbon button", { hasText: /undo/i }).first().click();
  await toastShown(page, "Undid: Startup: Disabled Helper");
  await helper.locator('[role="switch"][aria-checked="true"]').waitFor();
  assert.deepEqual(await runValueNames(), ["Gone", "Helper"]);

  await page.getByRole("tab", { name: /Broken/ }).click();
  await page.getByText("2 broken items").waitFor();
  await shoot(t, page, "startup-1280x920-dark-broken.png");
  await page.getByLabel("Select all removable").check();
  await page.getByRole("button", { name: "Remove 2 selected" }).click();
  await dialog.getByText("Remove 2 broken login items?").waitFor();
  await dialog.getByRole("button", { name: "Remove" }).click();
  await toastShown(page, "Removed 2 login items.");
  await page.getByText("Nothing to clean up").waitFor();

  assert.deepEqual(await runValueNames(), ["Helper"]);
  assert.equal(existsSync(hostPath(VANISHED)), false);
  const bins = path.join(host.winroot, "C", "$Recycle.Bin");
  const records = [];
  for (const user of await readdir(bins)) {
    for (const name of await readdir(path.join(bins, user))) {
      if (name.startsWith("$I")) records.push(JSON.parse(await readFile(path.join(bins, user, name), "utf8")));
    }
  }
  assert.deepEqual(records.map((r) => r.originalPath), [VANISHED]);
  const backups = await readdir(hostPath(`C:\\Users\\${USER}\\AppData\\Local\\Corvantix\\registry-backups`));
  assert.equal(backups.length, 1);
  assert.match(backups[0], /-HKCU_SOFTWARE_Microsoft_Windows_CurrentVersion_Run__Gone\.reg$/);
  assert.deepEqual(errors, []);
});
