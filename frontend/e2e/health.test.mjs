// Health and Boot Time against the real back-end: the probes play the recorded outputs of
// tests/fixtures/health through the fake PowerShell at the stand-in's System32 path, so the
// cards stream in ok, warn and bad; a card's action reaches the recorder standing in for
// explorer.exe; the battery of this "desktop" does not apply and is never a card, nor a
// placeholder on the next visit (nor is the missing thermal sensor). Boot Time reads the recorded event-log report.
import assert from "node:assert/strict";
import { readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { openBrowser, startHost } from "./harness.mjs";
import {
  EXPLORER,
  POLL,
  healthProbeAnswers,
  installFakePowerShell,
  installRecorder,
  openScreen,
  openSidebarEntry,
  shoot,
  testTool,
  toastShown,
  writeAnswers,
} from "./standins.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 180_000 };
const here = path.dirname(fileURLToPath(import.meta.url));

let host;
let browser;
let explorer;

before(async () => {
  host = await startHost({ env: { USER: "user" } });
  const bootReport = (await readFile(path.join(here, "fixtures", "boot-report.json"), "utf8")).trim();
  await installFakePowerShell(host.winroot, {
    ...(await healthProbeAnswers()),
    boot: { when: "Microsoft-Windows-Diagnostics-Performance/Operational", lines: bootReport },
  });
  explorer = await installRecorder(host.winroot, EXPLORER);
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
});
after(async () => {
  await browser?.close();
  await host?.stop();
});

// The health score of the cards' statuses, as the screen computes it.
function expectedScore({ ok, warn, bad }) {
  if (ok + warn + bad === 0) return null;
  if (bad > 0) return Math.max(5, 49 - 5 * bad);
  if (warn > 0) return Math.max(50, 74 - 3 * warn);
  return 100;
}

test("health: the cards stream in from the recorded probes, the verdict and score match, an action opens its tool", GUARD, async (t) => {
  const { page, errors } = await openScreen(browser, host, "Health");
  await page.locator(".main h1.page-title", { hasText: "Health" }).waitFor();
  // The run ends with the command's answer: the button is back and "Last checked" holds its time.
  await page.waitForFunction(
    () =>
      [...document.querySelectorAll(".page-actions button")].some((b) => b.textContent === "🔄 Refresh") &&
      /Last checked \d{4}-\d\d-\d\d \d\d:\d\d:\d\d/.test(document.querySelector(".health-hero-meta")?.textContent ?? ""),
    null,
    POLL,
  );
  // Streamed first: every metric came by "health://metric" before the answer.
  assert.equal(await page.locator(".health-skeleton").count(), 0);
  const toggle = page.locator(".health-show-healthy");
  if ((await toggle.textContent()).startsWith("Show")) await toggle.click();
  const statuses = await page.locator(".health-card").evaluateAll((cards) =>
    cards.map((c) => [c.getAttribute("data-metric"), c.className.replace(/^health-card health-/, "").split(" ")[0]]),
  );
  const ids = statuses.map(([id]) => id);
  // The recordings come from a desktop without a battery and without a thermal sensor.
  assert.deepEqual([...ids].sort(), ["bsod", "defender", "drivers", "drives", "memory", "network", "reboot", "smart", "updates"]);
  const counts = { ok: 0, warn: 0, bad: 0, unknown: 0 };
  for (const [, status] of statuses) counts[status] += 1;
  assert.ok(counts.ok > 0 && counts.warn > 0 && counts.bad > 0, JSON.stringify(statuses));
  const score = expectedScore(counts);
  assert.equal(await page.locator(".health-pmh-bar-marker").getAttribute("aria-label"), `Score ${score} of 100 (Poor)`);
  assert.equal(await page.locator(".health-hero-headline").textContent(), "Action recommended");
  // Ranked: bad before warn before unknown before ok.
  const rank = { bad: 0, warn: 1, unknown: 2, ok: 3 };
  assert.deepEqual(
    statuses.map(([, s]) => rank[s]),
    statuses.map(([, s]) => rank[s]).sort((a, b) => a - b),
  );
  const stored = await page.evaluate(() => localStorage.getItem("corvantix:health-na-ids"));
  assert.deepEqual(JSON.parse(stored).sort(), ["battery", "thermal"]);
  await toggle.click();
  await page.locator(".health-resolve-summary").filter({ hasNotText: "checking…" }).waitFor();
  await page.evaluate(() => document.querySelector(".main").scrollTo(0, 0));
  await shoot(t, page, "health-1280x920-dark-cards.png", [".health-hero-meta"]);

  await page.locator('.health-card[data-metric="drives"]').click();
  await toastShown(page, "Opened: Open Storage Settings");
  assert.deepEqual(await explorer.callsOnce(1), [["ms-settings:storagesense"]]);
  // Enter on the focused card does the same.
  await page.locator('.health-card[data-metric="drives"]').focus();
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => window.__toasts.filter((x) => x === "Opened: Open Storage Settings").length === 2, null, POLL);
  assert.deepEqual(errors, []);
  await page.close();
});

test("health: on the next visit the battery is no placeholder while the probes run", GUARD, async (t) => {
  const { page, errors } = await openScreen(browser, host);
  await page.evaluate(() => localStorage.setItem("corvantix:health-na-ids", JSON.stringify(["battery", "thermal"])));
  // The network probe now waits for a gate, so the visible run stays in progress.
  const gate = path.join(host.winroot, "network-gate");
  const probes = await healthProbeAnswers();
  await writeAnswers(host.winroot, {
    "probe-network": { when: "health probe: the fastest connected physical adapter", lines: `#run ${testTool("cvx_gate")} ${gate} ${probes["probe-network"].lines}` },
  });
  try {
    await openSidebarEntry(page, "Health");
    // Nine placeholders at first (none for the battery and the thermal sensor), then only the held probe's.
    await page.waitForFunction(() => document.querySelectorAll(".health-skeleton").length === 1, null, POLL);
    assert.equal(await page.getByRole("button", { name: "Probing…" }).isDisabled(), true);
    assert.deepEqual(await page.locator(".health-skeleton .health-card-title").allTextContents(), ["Network"]);
    // Streamed cards stand in the order they arrived, which differs from run to run.
    await shoot(t, page, "health-1280x920-dark-probing.png", [".health-hero-meta", ".health-grid"]);
  } finally {
    await writeFile(gate, "");
    await writeAnswers(host.winroot, { "probe-network": { when: "health probe: the fastest connected physical adapter", lines: (await healthProbeAnswers())["probe-network"].lines } });
  }
  await page.getByRole("button", { name: "🔄 Refresh" }).waitFor();
  assert.equal(await page.locator('.health-card[data-metric="battery"]').count(), 0);
  assert.deepEqual(errors, []);
  await page.close();
});

test("boot time: the recorded report's figures, contributors and bars", GUARD, async (t) => {
  // Boot Time has no sidebar entry: the palette reaches it.
  const { page, errors } = await openScreen(browser, host);
  await page.keyboard.press("Control+k");
  await page.getByRole("combobox").waitFor();
  await page.keyboard.type("Boot Analyzer");
  await page.keyboard.press("Enter");
  await page.locator(".boot-trend-row").first().waitFor();
  assert.deepEqual(await page.locator(".stat-card").allTextContents(), [
    "Last boot41.2 s",
    "Average (5 boots)42.6 s",
    "Slowest1m 12s",
    "Slowdowns logged5",
  ]);
  assert.deepEqual(await page.locator(".boot-offender-name").allTextContents(), [
    "Driver nvlddmkm",
    "Service Spooler",
    "Application OneDrive.exe",
    "Background Windows Defender",
  ]);
  assert.equal(await page.locator(".boot-offender").first().locator(".boot-offender-meta").textContent(), "2× • peak 9.1 s");
  assert.equal(await page.locator(".boot-trend-row").count(), 5);
  // The slowest boot fills its bar.
  const widths = await page.locator(".boot-trend-row").nth(2).locator(".boot-trend-bar > div").evaluateAll((d) => d.map((e) => e.style.width));
  assert.equal(widths.map((w) => Number.parseFloat(w)).reduce((a, b) => a + b, 0), 100);
  await shoot(t, page, "boot-time-1280x920-dark-report.png", [".boot-trend-date"]);
  assert.deepEqual(errors, []);
  await page.close();
});
