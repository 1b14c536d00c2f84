// Browser Extensions and Network against the real back-end: an extension fixture in the
// stand-in user's browser profiles (three sections in order, both filters, a row folded
// open, its id copied and its store page handed to the opener), and Network without
// PowerShell (the empty states) and then with the recorded-output fake PowerShell at the
// stand-in's System32 path (both tabs grouped and filtered).
import assert from "node:assert/strict";
import { copyFile, mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { clickNavItem, matchPageBaseline, openAppPage, openBrowser, startHost, toastShown } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 180_000 };
const USER = "user";
const LOCAL = `C:\\Users\\${USER}\\AppData\\Local`;
const POWERSHELL = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
// A folder name another program chose: it must stay inside the store address's path.
const ODD_ID = "odd id?x=1";

let host;
let browser;

const hostPath = (windowsPath) => path.join(host.winroot, "C", ...windowsPath.slice(3).split("\\"));

async function put(windowsPath, content) {
  await mkdir(path.dirname(hostPath(windowsPath)), { recursive: true });
  await writeFile(hostPath(windowsPath), content);
}

async function extension(root, profile, id, manifest) {
  await put(`${LOCAL}\\${root}\\${profile}\\Extensions\\${id}\\1.0_0\\manifest.json`, JSON.stringify(manifest));
}

before(async () => {
  host = await startHost({ env: { USER } });
  const chrome = "Google\\Chrome\\User Data";
  const edge = "Microsoft\\Edge\\User Data";
  await extension(chrome, "Default", "aapbdbdomjkkjkaonfhkkikfgjllcleb", {
    name: "Translate",
    version: "2.0.13",
    description: "View translations easily as you browse the web.",
    permissions: ["activeTab", "contextMenus", "storage"],
  });
  await extension(chrome, "Default", "ghbmnnjooekpmoecnnnilnnbdlolhkhi", {
    name: "Docs Offline",
    version: "1.81.1",
    permissions: ["tabs", "storage", "https://docs.google.com/*"],
  });
  await extension(chrome, "Profile 1", ODD_ID, { name: "Odd One", version: "0.1", permissions: ["debugger"] });
  await extension(chrome, "Guest Profile", "ignored", { name: "Guest", version: "1" });
  await extension(edge, "Default", "jmjflgjpcpepeafmmgdpfkogkghcpiha", {
    name: "Everywhere Helper",
    version: "4.2",
    description: "Reads every page.",
    host_permissions: ["<all_urls>"],
  });
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
  await browser.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: host.origin });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

const openApp = () => openAppPage(browser, host);

const sectionTitles = (page) => page.locator(".main .section-title").allTextContents();

const shoot = (t, page, name) => matchPageBaseline(t, page, name);

async function choose(page, trigger, option) {
  await page.getByTitle(trigger).click();
  await page.getByRole("option", { name: option }).click();
}

test("browser extensions: the fixture's profiles in order, filtered, a row opened, copied and sent to the store", GUARD, async (t) => {
  const { page, errors } = await openApp();
  await clickNavItem(page, "Browser Extensions");
  await page.locator(".page-badge", { hasText: "4 extensions" }).waitFor();
  assert.deepEqual(await sectionTitles(page), ["Chrome - Default", "Chrome - Profile 1", "Edge - Default"]);
  assert.deepEqual(await page.locator(".ext-row-name").allTextContents(), ["Translate", "Docs Offline", "Odd One", "Everywhere Helper"]);
  // Without a description the id stands under the name.
  assert.equal(await page.locator(".ext-row", { hasText: "Odd One" }).locator(".ext-row-desc").textContent(), ODD_ID);
  await shoot(t, page, "browser-extensions-1280x920-dark-list.png");

  await choose(page, "Filter by risk level", /High risk/);
  assert.deepEqual(await sectionTitles(page), ["Chrome - Profile 1", "Edge - Default"]);
  await choose(page, "Filter by browser", "Edge");
  assert.deepEqual(await sectionTitles(page), ["Edge - Default"]);
  await choose(page, "Filter by browser", "All browsers");
  await choose(page, "Filter by risk level", "All risk levels");

  const odd = page.locator(".ext-row", { hasText: "Odd One" });
  await odd.locator(".ext-row-header").click();
  await odd.locator(".ext-row-detail").waitFor();
  assert.deepEqual(await odd.locator(".ext-perm").allTextContents(), ["debugger", ODD_ID]);
  await page.evaluate(() => (window.__answers["opener:open_url"] = null));
  await odd.getByRole("button", { name: "Copy ID" }).click();
  await toastShown(page, "Copied to clipboard");
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), ODD_ID);
  await odd.getByRole("button", { name: "Open Store listing" }).click();
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "opener:open_url"));
  const opened = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "opener:open_url").map((c) => c.args));
  assert.deepEqual(opened, [{ url: "https://chromewebstore.google.com/detail/odd%20id%3Fx%3D1" }]);
  assert.equal(await odd.locator(".ext-row-detail").count(), 1, "the buttons do not fold the row");
  await shoot(t, page, "browser-extensions-1280x920-dark-open-row.png");
  assert.deepEqual(errors, []);
});

async function installFakePowerShell() {
  const target = hostPath(POWERSHELL);
  await mkdir(path.dirname(target), { recursive: true });
  await copyFile(path.join(path.dirname(process.env.CORVANTIX_TESTHOST_BIN), "tests", "fake_powershell"), target);
  const answers = `${target}.answers`;
  await mkdir(answers, { recursive: true });
  const listening = [
    { pid: 4, process: "System", localAddress: "0.0.0.0", localPort: 445, protocol: "TCP" },
    { pid: 1020, process: "svchost", localAddress: "::", localPort: 135, protocol: "TCP" },
    { pid: 1020, process: "svchost", localAddress: "0.0.0.0", localPort: 5353, protocol: "UDP" },
    { pid: 2212, process: "", localAddress: "0.0.0.0", localPort: 5050, protocol: "UDP" },
  ];
  const egress = [
    { pid: 3120, process: "chrome", remoteAddress: "142.250.74.14", remotePort: 443, state: "Established", localPort: 51234 },
    { pid: 3120, process: "chrome", remoteAddress: "127.0.0.1", remotePort: 9222, state: "Established", localPort: 51235 },
    { pid: 3120, process: "chrome", remoteAddress: "151.101.1.69", remotePort: 443, state: "Established", localPort: 51236 },
    { pid: 880, process: "OneDrive", remoteAddress: "20.190.160.1", remotePort: 443, state: "Established", localPort: 51237 },
    { pid: 880, process: "OneDrive", remoteAddress: "169.254.10.20", remotePort: 80, state: "Established", localPort: 51238 },
    { pid: 640, process: "", remoteAddress: "10.0.0.5", remotePort: 445, state: "Established", localPort: 51239 },
  ];
  await writeFile(path.join(answers, "listen"), `#when Get-NetTCPConnection -State Listen\n${JSON.stringify(listening)}\n`);
  await writeFile(path.join(answers, "egress"), `#when Get-NetTCPConnection -State Established\n${JSON.stringify(egress)}\n`);
}

test("network: the empty states without PowerShell, then both tabs from the recorded fake, grouped and filtered", GUARD, async (t) => {
  const { page, errors } = await openApp();
  await clickNavItem(page, "Network");
  await page.getByText("No outbound connections").waitFor();
  const ask = page.getByRole("button", { name: "✨ Ask AI" });
  assert.equal(await ask.isDisabled(), true);
  assert.equal(await ask.getAttribute("title"), "Start Ollama in Settings to enable AI");
  await shoot(t, page, "network-1280x920-dark-empty.png");
  await page.getByRole("tab", { name: "Listening" }).click();
  await page.getByText("No listening sockets").waitFor();

  await installFakePowerShell();
  await page.getByRole("button", { name: "Refresh" }).click();
  await page.locator(".page-badge", { hasText: "4 sockets" }).waitFor();
  assert.deepEqual(await sectionTitles(page), ["svchost", "System", "pid 2212"]);
  assert.deepEqual(await page.locator(".main .section-meta").first().locator(".pill").allTextContents(), ["2 sockets", "1 TCP", "1 UDP"]);
  await page.getByPlaceholder("Filter by process, address, port, or protocol…").fill("udp");
  assert.deepEqual(await sectionTitles(page), ["svchost", "pid 2212"]);

  await page.getByRole("tab", { name: "Established" }).click();
  await page.locator(".page-badge", { hasText: "4 connections" }).waitFor();
  await page.getByPlaceholder("Filter by process, IP, or port…").fill("");
  assert.deepEqual(await sectionTitles(page), ["chrome", "OneDrive", "pid 640"]);
  assert.deepEqual(await page.locator(".net-row:not(.net-head) > :first-child").allTextContents(), [
    "142.250.74.14",
    "151.101.1.69",
    "20.190.160.1",
    "10.0.0.5",
  ]);
  await shoot(t, page, "network-1280x920-dark-established.png");
  await page.getByPlaceholder("Filter by process, IP, or port…").fill("10.0");
  assert.deepEqual(await sectionTitles(page), ["pid 640"]);
  assert.deepEqual(errors, []);
});
