// The update dialog against the real updater and the run's HTTPS fixture server: the
// test host trusts the server's CA and takes its manifest. The automatic check shortly
// after start opens the dialog with the release notes; "Install now" downloads and
// verifies the installer and starts it (an .msi goes to msiexec.exe of the stand-in's
// system folder, here the fake installer, which notes its arguments), and the host
// notes the page's request to quit. A release that publishes no checksum is downloaded
// but ends in the warning box with nothing to install.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync } from "node:fs";
import { chmod, copyFile, mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { matchPageBaseline, openAppPage, openBrowser, startHost, waitUntil } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 180_000 };
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");

let server;
let serverState;
let host;
let browser;

async function serve(route, body) {
  const file = path.join(serverState, "routes", ...route.split("/"));
  await mkdir(path.dirname(file), { recursive: true });
  await writeFile(file, body);
}

const port = async () => (await readFile(path.join(serverState, "port"), "utf8")).trim();
const base = async () => `https://127.0.0.1:${await port()}`;

/** A release `version` whose .msi installer is `bytes`, with its checksum file when `checksum`. */
async function publish(version, bytes, { checksum, notes = `## ${version}\n- Faster scans\n- Fewer prompts` }) {
  const name = `Corvantix-${version}.msi`;
  await serve(`rel/${name}`, bytes);
  const digest = createHash("sha256").update(bytes).digest("hex");
  if (checksum) await serve(`rel/${name}.sha256`, `${digest}  ${name}\n`);
  else await rm(path.join(serverState, "routes", "rel", `${name}.sha256`), { force: true });
  // Without a tag of its own the release is named "v" and its version.
  await serve(
    "rel/latest.json",
    JSON.stringify({
      version,
      published_at: "2026-12-01T10:00:00Z",
      html_url: `https://github.com/corvantix/corvantix/releases/tag/v${version}`,
      notes,
      assets: { msi: { name, url: `${await base()}/rel/${name}` } },
    }),
  );
  return digest;
}

const msiexec = () => path.join(host.winroot, "C", "Windows", "System32", "msiexec.exe");

before(async () => {
  serverState = await mkdtemp(path.join(tmpdir(), "corvantix-https-"));
  server = spawn("python3", [path.join(repoRoot, "tests", "tools", "https_fixture.py"), "--state", serverState], {
    stdio: ["pipe", "ignore", "inherit"],
  });
  await waitUntil(() => existsSync(path.join(serverState, "port")), "the HTTPS fixture server");
  host = await startHost({
    env: {
      CORVANTIX_TEST_UPDATE_MANIFEST_URL: `${await base()}/rel/latest.json`,
      CORVANTIX_TEST_UPDATE_HOSTS: `127.0.0.1:${await port()}`,
      CORVANTIX_TEST_UPDATE_CA: path.join(serverState, "ca.pem"),
    },
  });
  await mkdir(path.dirname(msiexec()), { recursive: true });
  await copyFile(path.join(path.dirname(process.env.CORVANTIX_TESTHOST_BIN), "tests", "fake_installer"), msiexec());
  await chmod(msiexec(), 0o755);
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
});
after(async () => {
  await browser?.close();
  await host?.stop();
  server?.stdin.end();
  server?.kill();
  if (serverState) await rm(serverState, { recursive: true, force: true });
});

const openApp = () => openAppPage(browser, host);

const toastShown = (page, text) => page.waitForFunction((t) => window.__toasts.includes(t), text, { polling: 100 });

test("a verified release: the notes, Install now, the installer started and the quit requested", GUARD, async (t) => {
  await publish("0.6.0", "fake msi 0.6.0", { checksum: true });
  const { page, errors } = await openApp();
  const dialog = page.getByRole("dialog", { name: /^Update available/ });
  await dialog.getByRole("heading", { name: "Update available - v0.6.0" }).waitFor();
  assert.equal(await dialog.locator("p").first().textContent(), "You have 0.5.1. Latest is v0.6.0 (published 2026-12-01).");
  assert.equal(await dialog.locator("pre").textContent(), "## 0.6.0\n- Faster scans\n- Fewer prompts");
  await dialog.getByRole("link", { name: "View on GitHub" }).waitFor();
  // The first sight of a version is announced once.
  await toastShown(page, 'Corvantix v0.6.0 available · click "Updates" to install');
  assert.equal(await page.evaluate(() => localStorage.getItem("corvantix:update-check:lastSeenVersion")), "v0.6.0");
  await matchPageBaseline(t, page, "update-dialog-1280x920-dark-notes.png");

  await dialog.getByRole("button", { name: "Install now" }).click();
  await toastShown(page, "Installer launched. App will exit.");
  await waitUntil(() => existsSync(`${msiexec()}.ran`), "the fake installer");
  const [flag, localPath] = (await readFile(`${msiexec()}.ran`, "utf8")).split("\n");
  assert.equal(flag, "/i");
  // The downloaded file in the temporary folder, under a name of the updater's own.
  assert.match(localPath, /^C:\\.*Corvantix-0\.6\.0\.msi$/);
  await waitUntil(() => /exit requested with code 0/.test(host.stderr()), "the quit request");
  assert.deepEqual(errors, []);
  await page.close();
});

test("a release without a checksum is downloaded but offers nothing to install", GUARD, async (t) => {
  await rm(`${msiexec()}.ran`, { force: true });
  // Notes longer than their scrolling area: the warning must still be in sight.
  const notes = ["## 0.7.0", ...Array.from({ length: 30 }, (_, i) => `- Change number ${i + 1}`)].join("\n");
  const digest = await publish("0.7.0", "fake msi 0.7.0", { checksum: false, notes });
  const { page, errors } = await openApp();
  const dialog = page.getByRole("dialog", { name: /^Update available/ });
  await dialog.getByRole("heading", { name: "Update available - v0.7.0" }).waitFor();
  await dialog.getByRole("button", { name: "Install now" }).click();
  const warning = dialog.locator(".update-unverified");
  await warning.waitFor();
  assert.equal(await warning.locator("strong").textContent(), "⚠️ Could not verify integrity");
  assert.equal(
    await warning.locator("p").textContent(),
    "The publisher's checksum file did not load. The installer was downloaded but its integrity could not be confirmed.",
  );
  assert.equal(await warning.locator("code").textContent(), `SHA-256: ${digest}`);
  // Seen without scrolling: what is drawn at the top and bottom of the box is the box.
  const inSight = await warning.evaluate((box) => {
    const r = box.getBoundingClientRect();
    return [r.top + 2, r.bottom - 2].every((y) => box.contains(document.elementFromPoint(r.left + r.width / 2, y)));
  });
  assert.equal(inSight, true);
  assert.deepEqual(await dialog.getByRole("button").allTextContents(), ["Skip this version", "Later"]);
  await matchPageBaseline(t, page, "update-dialog-1280x920-dark-unverified.png");

  await dialog.getByRole("button", { name: "Skip this version" }).click();
  await dialog.waitFor({ state: "detached" });
  assert.equal(await page.evaluate(() => localStorage.getItem("corvantix:update:skipped")), "v0.7.0");
  assert.equal(existsSync(`${msiexec()}.ran`), false);
  assert.deepEqual(errors, []);
  await page.close();
});
