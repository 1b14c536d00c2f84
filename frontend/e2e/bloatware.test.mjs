// The Uninstall hub's Bloatware and Languages tabs against the real back-end on the
// stand-in: the catalogue with nothing installed (no PowerShell there, no makers'
// programs), the Languages tab with or without its commands, and a maker's program
// seeded in the stand-in's Uninstall key whose removal starts a recording uninstaller.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { chmod, copyFile, mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { clickNavItem, matchPageBaseline, openAppPage, openBrowser, startHost, toastShown } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 120_000 };
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const buildDir = process.env.CORVANTIX_BUILD_DIR
  ? path.resolve(repoRoot, process.env.CORVANTIX_BUILD_DIR)
  : path.join(repoRoot, "build", "linux");
const UNINSTALLER = "C:\\Program Files\\Lenovo Now\\uninstall.exe";

let browser;
before(async () => {
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
});
after(async () => {
  await browser?.close();
});

const hostPath = (winroot, windowsPath) => path.join(winroot, "C", ...windowsPath.slice(3).split("\\"));

const regSz = (text) => Buffer.from(`${text}\0`, "utf16le").toString("hex");
const key = (name, keys = [], values = []) => ({ name, lastWrite: 0, values, keys });

/** An HKCU hive holding one Uninstall entry, "Lenovo Now", with a quiet form. */
async function seedLenovoNow(winroot) {
  const entry = key("LenovoNow", [], [
    { name: "DisplayName", type: 1, data: regSz("Lenovo Now") },
    { name: "Publisher", type: 1, data: regSz("Lenovo") },
    { name: "UninstallString", type: 1, data: regSz(`"${UNINSTALLER}"`) },
    { name: "QuietUninstallString", type: 1, data: regSz(`"${UNINSTALLER}" /S`) },
  ]);
  const hive = key("", [
    key("SOFTWARE", [key("Microsoft", [key("Windows", [key("CurrentVersion", [key("Uninstall", [entry])])])])]),
  ]);
  await mkdir(path.join(winroot, "registry"), { recursive: true });
  await writeFile(path.join(winroot, "registry", "HKCU.json"), JSON.stringify(hive));
  const program = hostPath(winroot, UNINSTALLER);
  await mkdir(path.dirname(program), { recursive: true });
  await copyFile(path.join(buildDir, "tests", "cvx_record"), program);
  await chmod(program, 0o755);
  return `${program}.calls`;
}

async function openTab(host, label) {
  const { page, errors } = await openAppPage(browser, host);
  await clickNavItem(page, "Uninstall");
  await page.getByRole("tab", { name: label }).click();
  return { page, errors };
}

const stat = (page, label) =>
  page.locator(".stat-card", { has: page.locator(".stat-label", { hasText: label }) }).locator(".stat-value");

const shoot = (t, page, name) => matchPageBaseline(t, page, name, ".undo-ribbon");

test("bloatware: the catalogue lists nothing installed and offers nothing to remove", GUARD, async (t) => {
  const host = await startHost();
  try {
    const { page, errors } = await openTab(host, /Bloatware/);
    await page.locator(".bloat-row").nth(41).waitFor();
    assert.equal(await page.locator(".bloat-row").count(), 42);
    assert.equal(await page.locator(".bloat-row.muted-row").count(), 42);
    assert.equal(await stat(page, "Catalog items").textContent(), "42");
    assert.equal(await stat(page, "Installed on this PC").textContent(), "0");
    assert.equal(await stat(page, "Selected").textContent(), "0");
    assert.deepEqual(await page.locator(".section-title").allTextContents(), [
      "Profile",
      "Microsoft",
      "OEM Dell",
      "OEM HP",
      "OEM Lenovo",
      "OEM Security",
    ]);
    const remove = page.getByRole("button", { name: "▶ Remove Selected (0)" });
    assert.equal(await remove.isDisabled(), true);
    await shoot(t, page, "uninstall-bloatware-1280x920-dark-nothing-installed.png");
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    await host.stop();
  }
});

test("languages: the tab shows its empty state, with or without the language commands", GUARD, async (t) => {
  const host = await startHost();
  try {
    const { page, errors } = await openTab(host, /Languages/);
    await page.getByText("No language folders found").waitFor();
    assert.equal(await page.getByRole("button", { name: "Rescan" }).isDisabled(), false);
    await shoot(t, page, "uninstall-languages-1280x920-dark-empty.png");
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    await host.stop();
  }
});

test("bloatware: a seeded maker's program is installed and its removal starts its uninstaller", GUARD, async () => {
  const host = await startHost();
  try {
    const calls = await seedLenovoNow(host.winroot);
    const { page, errors } = await openTab(host, /Bloatware/);
    const row = page.locator(".bloat-row", { has: page.locator(".bloat-row-name", { hasText: /^Lenovo Now$/ }) });
    await row.waitFor();
    assert.equal(await row.evaluate((r) => r.classList.contains("muted-row")), false);
    assert.equal(await row.locator("input").isChecked(), true);
    assert.equal(await stat(page, "Installed on this PC").textContent(), "1");

    await page.getByRole("button", { name: "▶ Remove Selected (1)" }).click();
    const dialog = page.getByRole("alertdialog");
    assert.equal(await dialog.locator(".confirm-title").textContent(), "Remove 1 bloatware item?");
    assert.match(await dialog.locator(".confirm-message").textContent(), /^Profile: Conservative\n• Lenovo Now\n\n/);
    await dialog.getByRole("button", { name: "Remove" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Skip" }).click();
    await toastShown(page, "1/1 removed");
    // The reload after the run.
    await page.getByRole("button", { name: /Remove Selected/ }).waitFor();

    // The quiet form, started detached: its record is polled for (the loop only guards a hang).
    const recorded = async () => (existsSync(calls) ? await readFile(calls, "utf8") : "");
    for (let i = 0; i < 600 && !(await recorded()).endsWith("\n"); i += 1) {
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.equal(await recorded(), "[/S]\n");
    assert.deepEqual(errors, []);
    await page.close();
  } finally {
    await host.stop();
  }
});
