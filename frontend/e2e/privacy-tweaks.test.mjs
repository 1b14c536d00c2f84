// The Privacy and Tweaks hubs against the real back-end over the stand-in registry: an
// HKCU toggle hardened and undone, "Harden all" with the machine-wide rows refused (the
// stand-in declines the UAC prompt here), an HKCU tweak applied and found in the
// emulated registry's hive file, "Apply all" with its batch summary, and a seeded file
// shredded through the open-file dialog (answered by the bridge spy).
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { clickNavItem, matchPageBaseline, openAppPage, openBrowser, startHost, toastShown } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 180_000 };
const USER = "user";
const SECRET = `C:\\Users\\${USER}\\Documents\\secret.txt`;

let host;
let browser;

const hostPath = (windowsPath) => path.join(host.winroot, "C", ...windowsPath.slice(3).split("\\"));

before(async () => {
  host = await startHost({ env: { USER, CORVANTIX_STANDIN_UAC: "decline" } });
  await mkdir(path.dirname(hostPath(SECRET)), { recursive: true });
  await writeFile(hostPath(SECRET), Buffer.alloc(3000, 0x61));
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

const openApp = () => openAppPage(browser, host);

const row = (page, label) => page.locator(".privacy-row", { has: page.locator(".privacy-row-name", { hasText: label }) });
const statePill = (page, label) => row(page, label).locator(".pill").last();
const skipOffer = async (page) => {
  const dialog = page.getByRole("alertdialog");
  await dialog.getByRole("button", { name: "Skip" }).click();
};

/** The value's data bytes (hex) in the stand-in's hive file, or null. */
async function hiveValue(hive, keyPath, name) {
  const file = path.join(host.winroot, "registry", `${hive}.json`);
  if (!existsSync(file)) return null;
  let node = JSON.parse(await readFile(file, "utf8"));
  for (const part of keyPath.split("\\")) {
    node = node.keys.find((k) => k.name.toLowerCase() === part.toLowerCase());
    if (!node) return null;
  }
  return node.values.find((v) => v.name === name)?.data ?? null;
}

const shoot = (t, page, name) => matchPageBaseline(t, page, name, ".undo-ribbon");

test("privacy: harden one toggle and undo it, then harden all with the machine-wide rows refused", GUARD, async (t) => {
  const { page, errors } = await openApp();
  await clickNavItem(page, "Privacy");
  await row(page, "Advertising ID").waitFor();
  assert.equal(await statePill(page, "Advertising ID").textContent(), "default");
  await shoot(t, page, "privacy-hub.png");

  await row(page, "Advertising ID").getByRole("switch").click();
  await skipOffer(page);
  await page.waitForFunction(() =>
    [...document.querySelectorAll(".privacy-row")].some(
      (r) => r.querySelector(".privacy-row-name").textContent === "Advertising ID" && r.textContent.includes("hardened"),
    ),
  );
  assert.equal(
    await hiveValue("HKCU", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AdvertisingInfo", "Enabled"),
    "00000000",
  );
  await page.locator(".undo-ribbon").getByRole("button", { name: "Undo" }).click();
  await page.waitForFunction(() =>
    [...document.querySelectorAll(".privacy-row")].some(
      (r) => r.querySelector(".privacy-row-name").textContent === "Advertising ID" && r.textContent.includes("default"),
    ),
  );

  await page.getByRole("button", { name: "Harden all" }).click();
  await skipOffer(page);
  await toastShown(page, "All hardened");
  await page.getByRole("button", { name: "Harden all" }).waitFor();
  // HKCU rows hardened; the HKLM rows were declined at the prompt and stay at default.
  assert.equal(await statePill(page, "Feedback notifications").textContent(), "hardened");
  assert.equal(await statePill(page, "Telemetry diagnostic data").textContent(), "default");
  assert.deepEqual(errors, []);
  await page.close();
});

test("tweaks: apply one HKCU tweak, then apply all with the batch summary", GUARD, async (t) => {
  const { page, errors } = await openApp();
  await clickNavItem(page, "Tweaks");
  await page.getByRole("tab", { name: /Explorer/ }).click();
  await row(page, "Show file extensions").waitFor();
  await shoot(t, page, "tweaks-hub.png");

  await row(page, "Show file extensions").getByRole("switch").click();
  await skipOffer(page);
  await page.waitForFunction(() =>
    document.querySelector('[data-tweak-id="show-file-extensions"] .toggle-switch')?.classList.contains("on"),
  );
  assert.equal(
    await hiveValue("HKCU", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", "HideFileExt"),
    "00000000",
  );

  await page.getByRole("button", { name: "Apply all" }).click();
  await skipOffer(page);
  const summary = page.locator(".tweaks-batch-summary");
  await summary.waitFor();
  // Long paths is machine-wide and declined; the other Explorer tweaks apply.
  assert.equal(await summary.getAttribute("class"), "tweaks-batch-summary mixed");
  assert.match(await summary.locator(".tweaks-batch-summary-head").textContent(), /Last batch: Applied 4 • 1 failed/);
  assert.equal(
    await summary.locator("li").textContent(),
    "Enable long path support (>260 chars) - Elevation cancelled (UAC declined)",
  );
  await shoot(t, page, "tweaks-batch-summary.png");
  assert.deepEqual(errors, []);
  await page.close();
});

test("shredder: a seeded file is overwritten and deleted", GUARD, async () => {
  const { page, errors } = await openApp();
  await clickNavItem(page, "Privacy");
  await page.getByRole("tab", { name: /Shredder/ }).click();
  await page.evaluate((file) => (window.__answers["dialog:open"] = file), SECRET);
  await page.getByRole("button", { name: "📁 Pick…" }).click();
  await page.waitForFunction((file) => document.querySelector(".tab-input")?.value === file, SECRET);
  await page.getByRole("spinbutton").fill("9");
  // The field holds what will be done.
  assert.equal(await page.getByRole("spinbutton").inputValue(), "7");
  assert.match(await page.locator(".tab-pane > p.muted").textContent(), /^Overwrites a file's bytes \(7-pass: /);
  await page.getByRole("button", { name: "🔥 Shred" }).click();
  await page.getByRole("alertdialog").getByRole("button", { name: "Shred" }).click();
  await toastShown(page, "Shredded 2.93 KB (7 pass)");
  assert.equal(existsSync(hostPath(SECRET)), false);
  assert.equal(await page.locator(".tab-input").inputValue(), "");
  const shred = await page.evaluate(() => window.__calls.find((c) => c.cmd === "shred_file").args);
  assert.deepEqual(shred, { path: SECRET, passes: 7 });
  assert.deepEqual(errors, []);
  await page.close();
});
