// Drivers against the real back-end: first without PowerShell (Windows Update cannot be
// asked, the Driver Store is empty), then with the fake PowerShell playing recorded
// Windows Update, stale-driver and Driver Store listings; "Open Windows Update" reaches
// the recorder standing in for explorer.exe, and a removal goes through the stand-in's
// elevated worker to the recorder standing in for pnputil.exe.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { openBrowser, startHost } from "./harness.mjs";
import { EXPLORER, PNPUTIL, POLL, dialogButton, installFakePowerShell, installRecorder, openScreen, shoot, toastShown } from "./standins.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 180_000 };

let host;
let browser;
let explorer;
let pnputil;

const WUA = [
  {
    title: "Intel - Net - 23.60.0.10",
    driverClass: "Net",
    provider: "Intel",
    model: "Intel(R) Wi-Fi 6 AX201 160MHz",
    driverDate: "2024-06-11",
    hardwareID: "PCI\\VEN_8086&DEV_A0F0&SUBSYS_00748086",
    severity: "Important",
    kbIds: ["5039212"],
    supportUrl: "https://support.example.com/wifi",
  },
  {
    title: "Realtek - MEDIA - 6.0.9600.1",
    driverClass: "MEDIA",
    provider: "Realtek",
    model: "Realtek High Definition Audio",
    driverDate: "2023-11-02",
    hardwareID: "HDAUDIO\\FUNC_01&VEN_10EC&DEV_0295",
    severity: "",
    kbIds: [],
    supportUrl: "",
  },
];
const STALE = [
  {
    title: "Logitech USB Receiver - 1.10.78.0",
    driverClass: "HIDClass",
    provider: "Logitech",
    model: "Logitech USB Receiver",
    driverDate: "2019-04-02",
    hardwareID: "USB\\VID_046D&PID_C52B",
    severity: "",
    kbIds: [],
    supportUrl: "",
  },
];
const STORE = [
  { publishedName: "oem12.inf", originalName: "nv_dispi.inf", provider: "NVIDIA", class: "Display", date: "2019-05-14", version: "26.21.14.3086", sizeBytes: 851_443_712 },
  { publishedName: "oem31.inf", originalName: "nv_dispi.inf", provider: "NVIDIA", class: "Display", date: "2024-09-30", version: "32.0.15.6094", sizeBytes: 912_261_120 },
  { publishedName: "oem7.inf", originalName: "rt640x64.inf", provider: "Realtek", class: "Net", date: "2022-03-08", version: "10.56.119.2022", sizeBytes: 3_145_728 },
  { publishedName: "oem3.inf", originalName: "", provider: "Contoso", class: "", date: "", version: "1.0.0.0", sizeBytes: 0 },
];

before(async () => {
  host = await startHost({ env: { USER: "user" } });
  explorer = await installRecorder(host.winroot, EXPLORER);
  pnputil = await installRecorder(host.winroot, PNPUTIL);
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

async function openDrivers() {
  const opened = await openScreen(browser, host, "Drivers");
  await opened.page.locator(".main h1.page-title", { hasText: "Drivers" }).waitFor();
  return opened;
}

test("drivers without PowerShell: Windows Update cannot be asked, the store is empty, Open Windows Update reaches explorer", GUARD, async (t) => {
  const { page, errors } = await openDrivers();
  await page.getByText("Couldn't reach Windows Update").waitFor();
  assert.match(
    await page.locator(".empty-state-body").textContent(),
    /\. The Windows Update service may be stopped or your network may be restricted\.$/,
  );
  await page.getByRole("button", { name: "Open Windows Update" }).click();
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === "run_health_action"), null, POLL);
  assert.deepEqual(await explorer.callsOnce(1), [["ms-settings:windowsupdate-action"]]);
  await shoot(t, page, "drivers-1280x920-dark-updates-error.png");

  await page.getByRole("tab", { name: /Driver Store/ }).click();
  await page.getByText("No removable driver packages").waitFor();
  assert.deepEqual(await page.locator(".stat-card").allTextContents(), ["Drivers0", "Total store size0 B", "Showing0 • 0 B"]);
  assert.deepEqual(errors, []);
  await page.close();
});

test("drivers from the recorded listings: updates filtered, the store's superseded package removed through the worker", GUARD, async (t) => {
  await installFakePowerShell(host.winroot, {
    wua: { when: "drivers: the driver updates Windows Update offers", lines: JSON.stringify(WUA) },
    stale: { when: "drivers: signed third-party drivers", lines: JSON.stringify(STALE) },
    store: { when: "drivers: the driver store as pnputil lists it", lines: JSON.stringify(STORE) },
  });
  const { page, errors } = await openDrivers();
  await page.locator(".drv-row").first().waitFor();
  assert.deepEqual(await page.locator(".upd-source-bar").first().locator(".upd-source-pill").allTextContents(), [
    "All sources 3",
    "🪟 Windows Update 2",
    "📅 Older than 2y 1",
  ]);
  assert.deepEqual(await page.locator(".main .section-title").allTextContents(), ["📶 Connectivity", "🔊 Audio", "⌨️ Input"]);
  await shoot(t, page, "drivers-1280x920-dark-updates.png");
  await page.getByRole("button", { name: /Older than 2y/ }).click();
  assert.deepEqual(await page.locator(".drv-title").allTextContents(), ["Logitech USB Receiver - 1.10.78.0older than 2y"]);
  await page.getByRole("button", { name: /All sources/ }).click();
  await page.locator(".upd-source-pill", { hasText: "🔊 Audio" }).click();
  assert.deepEqual(await page.locator(".main .section-title").allTextContents(), ["🔊 Audio"]);

  await page.getByRole("tab", { name: /Driver Store/ }).click();
  await page.locator(".driver-row").first().waitFor();
  // Largest first; the older NVIDIA package is superseded by the newer one.
  assert.deepEqual(await page.locator(".driver-row").evaluateAll((r) => r.map((e) => e.getAttribute("data-driver"))), [
    "oem31.inf",
    "oem12.inf",
    "oem7.inf",
    "oem3.inf",
  ]);
  assert.equal(await page.locator('.driver-row[data-driver="oem12.inf"] .pill-warn', { hasText: "Superseded" }).count(), 1);
  // A package without an original name, class or date: its name once, no empty separators.
  const bare = page.locator('.driver-row[data-driver="oem3.inf"]');
  assert.equal(await bare.locator(".driver-name").textContent(), "oem3.inf");
  assert.equal(await bare.locator(".driver-meta").textContent(), "Contoso • v1.0.0.0");
  // "x64" in a file name keeps its letter: drawn as wide as without contextual alternates,
  // which would turn it into "×64" at another width.
  const widths = await page.locator('.driver-row[data-driver="oem7.inf"] .driver-name strong').evaluate((name) => {
    const drawnWith = (ligatures) => {
      const copy = name.cloneNode(true);
      copy.style.fontVariantLigatures = ligatures;
      name.after(copy);
      const width = copy.getBoundingClientRect().width;
      copy.remove();
      return width;
    };
    return { shown: name.getBoundingClientRect().width, plain: drawnWith("no-contextual"), contextual: drawnWith("normal") };
  });
  assert.notEqual(widths.contextual, widths.plain);
  assert.equal(widths.shown, widths.plain);
  await page.getByText("Superseded only (1)").click();
  assert.equal(await page.locator(".driver-row").count(), 1);
  // The age pill moves with the calendar.
  await shoot(t, page, "drivers-1280x920-dark-store-superseded.png", [".driver-meta .pill"]);

  await page.locator('.driver-row[data-driver="oem12.inf"]').getByRole("button", { name: "Remove" }).click();
  await page.locator(".confirm-title", { hasText: "Remove driver oem12.inf?" }).waitFor();
  await dialogButton(page, "Remove").click();
  await page.locator(".confirm-title", { hasText: "Create restore point?" }).waitFor();
  await dialogButton(page, "Skip").click();
  await toastShown(page, "Removed oem12.inf");
  assert.deepEqual(await pnputil.calls(), [["/delete-driver", "oem12.inf"]]);
  assert.deepEqual(errors, []);
  await page.close();
});
