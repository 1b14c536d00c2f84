// Containers & VMs and Wallpaper Vault against a test host of its own whose stand-in
// LOCALAPPDATA holds a WSL disk, a Docker disk and the Spotlight assets folder; and
// screenshots of both screens, compared with the baselines.
import assert from "node:assert/strict";
import { chmod, mkdir, readdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { openBrowser, openAppPage, matchPageBaseline, startHost } from "./harness.mjs";

const GUARD = { timeout: 150_000 };
const USER = "user";
const LOCAL = ["Users", USER, "AppData", "Local"];
const ASSETS = [...LOCAL, "Packages", "Microsoft.Windows.ContentDeliveryManager_cw5n1h2txyewy", "LocalState", "Assets"];
const VAULT = `C:\\Users\\${USER}\\Pictures\\Vault`;
const JPEG = Buffer.from([0xff, 0xd8, 0xff, 0xe0]);
const PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

let host;
let browser;

const onC = (...parts) => path.join(host.winroot, "C", ...parts);

async function seed(parts, content) {
  const file = onC(...parts);
  await mkdir(path.dirname(file), { recursive: true });
  await writeFile(file, content);
}

const picture = (signature, size) => Buffer.concat([signature, Buffer.alloc(size - signature.length, 7)]);

before(async () => {
  host = await startHost({ env: { USER } });
  await seed([...LOCAL, "Packages", "CanonicalGroupLimited.Ubuntu_79rhkp1fndgsc", "LocalState", "ext4.vhdx"], Buffer.alloc(3 * 1024 * 1024, 1));
  await seed([...LOCAL, "Docker", "wsl", "disk", "data.vhdx"], Buffer.alloc(10, 1));
  await seed([...LOCAL, "Docker", "wsl", "main", "ext4.vhdx"], Buffer.alloc(1024 * 1024, 1));
  // Two pictures, one too small, one that is no picture.
  await seed([...ASSETS, "a1b2c3"], picture(JPEG, 300_000));
  await seed([...ASSETS, "d4e5f6"], picture(PNG, 250_000));
  await seed([...ASSETS, "small"], picture(JPEG, 1_000));
  await seed([...ASSETS, "blob"], Buffer.alloc(300_000, 0));
  await mkdir(onC("Users", USER, "Pictures", "Vault"), { recursive: true });
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

const openPage = () => openAppPage(browser, host, { ready: ".sidebar", consoleErrors: true });

const toastWith = (page, start) =>
  page.waitForFunction((s) => window.__toasts.find((t) => t.startsWith(s)), start, { polling: 100 }).then((h) => h.jsonValue());


test("a person sees the disk images and a compaction ends with its answer", GUARD, async (t) => {
  const { page, errors } = await openPage();
  await page.locator(".sidebar-nav .nav-item", { has: page.locator(".nav-label", { hasText: "Containers & VMs" }) }).click();
  await page.waitForFunction(() => document.querySelector(".main h1.page-title")?.textContent === "🗜️Containers & VMs");
  await page.locator(".disk-card").first().waitFor();
  assert.deepEqual(await page.locator(".disk-name").allTextContents(), [
    "WSL - CanonicalGroupLimited.Ubuntu",
    "Docker - main (ext4.vhdx)",
    "Docker - disk (data.vhdx)",
  ]);
  assert.equal(await page.locator(".disk-icon").first().textContent(), "🐧");
  assert.equal(await page.locator(".disk-summary").textContent(), "3 disk images·4.00 MB total");
  await matchPageBaseline(t, page, "disk-images-1280x920-dark-cards.png");

  await page.locator(".disk-card").first().getByRole("button", { name: "🗜️ Compact" }).click();
  assert.equal(await page.locator(".confirm-title").textContent(), "Compact WSL - CanonicalGroupLimited.Ubuntu?");
  await page.locator(".confirm-actions").getByRole("button", { name: "Compact" }).click();
  // Neither PowerShell nor diskpart exists on the stand-in drive: the compaction fails
  // and says so, and the listed size stays.
  const toast = await toastWith(page, "Compact failed: ");
  t.diagnostic(toast);
  await page.locator(".disk-card").first().getByRole("button", { name: "🗜️ Compact" }).waitFor();
  assert.equal(await page.locator(".disk-size").first().textContent(), "3.00 MB");
  assert.deepEqual(errors, []);
  await page.close();
});

test("with a diskpart in place the compaction reports what it reclaimed", GUARD, async () => {
  // A fake diskpart that shrinks the WSL disk to 1 MiB, as a compaction would, and succeeds.
  const disk = onC(...LOCAL, "Packages", "CanonicalGroupLimited.Ubuntu_79rhkp1fndgsc", "LocalState", "ext4.vhdx");
  const diskpart = onC("Windows", "System32", "diskpart.exe");
  await mkdir(path.dirname(diskpart), { recursive: true });
  await writeFile(diskpart, `#!/bin/sh\ntruncate -s 1048576 '${disk}'\nexit 0\n`);
  await chmod(diskpart, 0o755);
  const { page, errors } = await openPage();
  await page.locator(".sidebar-nav .nav-item", { has: page.locator(".nav-label", { hasText: "Containers & VMs" }) }).click();
  await page.locator(".disk-card").first().waitFor();
  await page.locator(".disk-card").first().getByRole("button", { name: "🗜️ Compact" }).click();
  await page.locator(".confirm-actions").getByRole("button", { name: "Compact" }).click();
  const toast = await toastWith(page, "Reclaimed ");
  assert.equal(toast, "Reclaimed 2.00 MB from WSL - CanonicalGroupLimited.Ubuntu (3.00 MB → 1.00 MB)");
  // The cached list holds the new size: the card shows it without a reload.
  await page.locator(".disk-card").first().locator(".disk-size", { hasText: "1.00 MB" }).waitFor();
  assert.equal(await page.evaluate(() => window.__calls.filter((c) => c.cmd === "list_disk_images").length), 1);
  assert.deepEqual(errors, []);
  await page.close();
});

test("a person extracts the Spotlight pictures into a folder", GUARD, async (t) => {
  const { page, errors } = await openPage();
  // Wallpaper Vault has no sidebar entry: the command palette opens it.
  await page.keyboard.press("Control+K");
  await page.locator(".cp-input").fill("Wallpaper");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => document.querySelector(".main h1.page-title")?.textContent === "🖼️Wallpaper Vault");
  assert.equal(await page.getByRole("button", { name: "🖼️ Extract" }).isDisabled(), true);
  await page.evaluate(
    (vault) => window.__CORVANTIX__.invoke("__test_queue_dialog", { dialog: "dialog:open", answer: vault }),
    VAULT,
  );
  await page.getByRole("button", { name: "📁 Pick…" }).click();
  await page.waitForFunction((v) => document.querySelector(".tab-input")?.value === v, VAULT, { polling: 100 });
  await matchPageBaseline(t, page, "wallpaper-vault-1280x920-dark-picked.png");
  await page.getByRole("button", { name: "🖼️ Extract" }).click();
  await page.waitForFunction((v) => window.__toasts.includes(`Extracted 2 image(s) to ${v}`), VAULT, { polling: 100 });
  assert.deepEqual((await readdir(onC("Users", USER, "Pictures", "Vault"))).sort(), ["a1b2c3.jpg", "d4e5f6.png"]);
  assert.deepEqual(errors, []);
  await page.close();
});
