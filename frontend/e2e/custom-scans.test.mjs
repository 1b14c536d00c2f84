// Custom Scans against a test host of its own on a seeded stand-in drive: a person builds
// a files module, finds its manifest in the data folder, scans it with Smart Scan, edits,
// renames and deletes it into the stand-in Recycle Bin. Screenshots of the grid with the
// examples, the files form, raw mode with an error and the grid with one module are
// compared with the reviewed baselines.
import assert from "node:assert/strict";
import { mkdir, readdir, readFile, stat, utimes, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { matchPageBaseline, missingGlyphs, openAppPage, openBrowser, startHost, toastShown } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 180_000 };
// One user name, so the paths on the screenshots are the same on every machine.
const USER = "user";
const SCRATCH = `C:\\Users\\${USER}\\Work\\scratch`;

let host;
let browser;

const hostPath = (windowsPath) => path.join(host.winroot, "C", ...windowsPath.slice(3).split("\\"));

before(async () => {
  host = await startHost({ env: { USER } });
  for (const [name, size] of [["a.tmp", 1000], ["b.tmp", 2000], ["nested\\c.tmp", 3000], ["keep.txt", 500]]) {
    const file = hostPath(`${SCRATCH}\\${name}`);
    await mkdir(path.dirname(file), { recursive: true });
    await writeFile(file, Buffer.alloc(size, 0x61));
    const when = Date.now() / 1000 - 3 * 86_400;
    await utimes(file, when, when);
  }
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

const openPage = () => openAppPage(browser, host, { consoleErrors: true });

const navItem = (page, label) =>
  page.locator(".sidebar-nav .nav-item", { has: page.locator(".nav-label", { hasText: label }) });
const tileNames = (page) => page.locator(".custom-grid .tile-name").allTextContents();

const shoot = (t, page, name) => matchPageBaseline(t, page, name);

test("a person builds a files module, scans it with Smart Scan, edits and deletes it", GUARD, async (t) => {
  const { page, errors } = await openPage();
  await navItem(page, "Custom Scans").click();
  await page.locator(".create-tile").waitFor();
  assert.deepEqual((await tileNames(page)).length, 6);
  assert.deepEqual(await missingGlyphs(page, ".create-tile .create-icon"), []);
  assert.equal(await navItem(page, "Custom Scans").locator(".nav-badge").count(), 0);
  await shoot(t, page, "custom-1280x920-dark-examples.png");

  // Build: the folder comes from the dialog, which the bridge spy answers.
  await page.locator(".create-tile").click();
  await page.evaluate((folder) => (window.__answers["dialog:open"] = folder), SCRATCH);
  await page.getByLabel("Name", { exact: true }).fill("Scratch Temp Files");
  await page.getByRole("button", { name: "+ Add folder…" }).click();
  await page.waitForFunction(
    (folder) => document.querySelector("#mb-paths")?.value === folder,
    SCRATCH,
  );
  await page.getByLabel("Include globs").fill("**/*.tmp");
  await page.getByRole("button", { name: /Review/ }).click();
  await page.getByRole("option", { name: /Safe/ }).click();
  // The builder scrolls itself into view smoothly on opening; the shot starts from the page top.
  await page.evaluate(() => document.querySelector(".page-header").scrollIntoView({ block: "start" }));
  await shoot(t, page, "custom-1280x920-dark-files-form.png");

  // Raw mode refuses broken text under the text area.
  await page.getByRole("button", { name: "Raw JSON" }).click();
  const raw = page.getByLabel("Manifest JSON");
  const built = JSON.parse(await raw.inputValue());
  assert.equal(built.id, "scratch-temp-files");
  await raw.fill('{ "id": "x", "name": "Broken"');
  await page.getByRole("button", { name: "Save module" }).click();
  await page.getByRole("alert").waitFor();
  assert.match(await page.getByRole("alert").textContent(), /^Invalid JSON: /);
  await shoot(t, page, "custom-1280x920-dark-raw-error.png");
  await page.getByRole("button", { name: "Form", exact: true }).click();

  await page.getByRole("button", { name: "Save module" }).click();
  await toastShown(page, "Saved module");
  await page.locator('[data-module-id="scratch-temp-files"]').waitFor();
  assert.deepEqual(await tileNames(page), ["Scratch Temp Files"]);
  await page.waitForFunction(() => document.querySelector(".nav-badge")?.textContent === "1");

  // The manifest lies in the data folder's modules folder, under the module's id.
  await page.getByRole("button", { name: "📁 Open folder" }).click();
  await page.waitForFunction(() => window.__toasts.some((t) => t.startsWith("Modules folder: ")));
  const folder = (await page.evaluate(() => window.__toasts.find((t) => t.startsWith("Modules folder: ")))).slice(16);
  const manifestFile = hostPath(`${folder}\\scratch-temp-files\\manifest.json`);
  const manifest = JSON.parse(await readFile(manifestFile, "utf8"));
  assert.deepEqual(manifest, {
    id: "scratch-temp-files",
    name: "Scratch Temp Files",
    category: "Custom",
    icon: "✨",
    description: "",
    safety: "safe",
    engine: "json",
    scan: { paths: [SCRATCH], include: ["**/*.tmp"], exclude: [], olderThanDays: 0, minSizeBytes: 0, recursive: true },
  });
  await shoot(t, page, "custom-1280x920-dark-one-module.png");

  // Smart Scan takes the safe user module in; back here its tile tells the last run.
  await navItem(page, "Smart Scan").click();
  await page.getByRole("button", { name: "Scan now" }).click();
  await page.getByRole("button", { name: "Scan now" }).waitFor({ timeout: 120_000 });
  await navItem(page, "Custom Scans").click();
  const lastRun = page.locator('[data-module-id="scratch-temp-files"] .tile-last-run');
  await lastRun.waitFor();
  assert.match(await lastRun.textContent(), /^Last run: \d+s ago · 3 items · 5\.86 KB$/);

  // Edit, rename, Update keeps the id; Save as new with the name unchanged is refused.
  const tile = page.locator('[data-module-id="scratch-temp-files"]');
  await tile.getByRole("button", { name: "Edit" }).click();
  await page.getByRole("button", { name: "Save as new" }).click();
  await toastShown(page, "Change the name first - 'Save as new' would overwrite the original.");
  await page.getByLabel("Name", { exact: true }).fill("Scratch Leftovers");
  await page.getByRole("button", { name: "Update module" }).click();
  await toastShown(page, "Updated module");
  await page.waitForFunction(() => document.querySelector('[data-module-id="scratch-temp-files"] .tile-name')?.textContent === "Scratch Leftovers");
  assert.equal(JSON.parse(await readFile(manifestFile, "utf8")).name, "Scratch Leftovers");

  // A name that gives a built-in id is refused by the back-end; the builder stays open.
  await page.locator(".create-tile").click();
  await page.getByLabel("Name", { exact: true }).fill("System Junk");
  await page.getByLabel("Paths (one per line - supports %ENV%)").fill(SCRATCH);
  await page.getByRole("button", { name: "Save module" }).click();
  await toastShown(page, "Save failed: 'system-junk' clashes with a built-in module id. Choose a different name.");
  assert.equal(await page.locator("#custom-builder").count(), 1);
  await page.getByRole("button", { name: "← Back" }).click();

  // Delete, with its question: the folder goes to the stand-in Recycle Bin.
  await tile.getByRole("button", { name: "Delete" }).click();
  assert.equal(await page.locator(".confirm-title").textContent(), "Delete custom module?");
  assert.equal(
    await page.locator(".confirm-message").textContent(),
    'Delete custom module "Scratch Leftovers"? You can re-import the manifest later.',
  );
  await page.locator(".confirm-actions").getByRole("button", { name: "Delete" }).click();
  await toastShown(page, 'Deleted "Scratch Leftovers"');
  await page.locator(".example-tile").first().waitFor();
  assert.equal((await tileNames(page)).length, 6);
  assert.equal(await navItem(page, "Custom Scans").locator(".nav-badge").count(), 0);
  await assert.rejects(stat(path.dirname(manifestFile)));
  const binRoot = path.join(host.winroot, "C", "$Recycle.Bin");
  const originals = [];
  for (const uid of await readdir(binRoot)) {
    for (const name of (await readdir(path.join(binRoot, uid))).filter((n) => n.startsWith("$I"))) {
      originals.push(JSON.parse(await readFile(path.join(binRoot, uid, name), "utf8")).originalPath);
    }
  }
  assert.ok(originals.includes(`${folder}\\scratch-temp-files`), JSON.stringify(originals));
  assert.deepEqual(errors, []);
});
