// Performance against the real back-end: a counter started from the stand-in drive
// shows in Active; Sleep (after its confirmation) stops it and lists it under Sleeping;
// Wake lets it run again; Exclude moves it to Excluded and Remove brings it back. The
// three tabs are then shot over a fixed answer, so the baselines hold no live figures.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { copyFile, mkdir, readFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { clickNavItem, matchBaseline, openAppPage, openBrowser, startHost } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 180_000 };
const TOOL = "C:\\Tools\\Counter\\cvx_counter";

let host;
let browser;
let counter;

const hostPath = (windowsPath) => path.join(host.winroot, "C", ...windowsPath.slice(3).split("\\"));

async function stateOf(pid) {
  const status = await readFile(`/proc/${pid}/status`, "utf8");
  return /^State:\s+(\S)/m.exec(status)[1];
}

async function waitForState(pid, wanted) {
  while ((await stateOf(pid)) !== wanted) await new Promise((resolve) => setTimeout(resolve, 50));
}

before(async () => {
  host = await startHost();
  const bin = process.env.CORVANTIX_TESTHOST_BIN;
  await mkdir(path.dirname(hostPath(TOOL)), { recursive: true });
  await copyFile(path.join(path.dirname(bin), "tests", "cvx_counter"), hostPath(TOOL));
  // Started by this script, not by the host: the host's own children are never offered.
  counter = spawn(hostPath(TOOL), ["--count", path.join(host.winroot, "count.txt")], {
    stdio: "ignore",
    detached: true,
  });
  browser = await openBrowser({ viewport: { width: 1280, height: 860 } });
});
after(async () => {
  if (counter?.exitCode === null) {
    process.kill(counter.pid, "SIGCONT");
    counter.kill("SIGKILL");
  }
  await browser?.close();
  await host?.stop();
});

async function openPerformance() {
  const { page, errors } = await openAppPage(browser, host);
  await clickNavItem(page, "Performance");
  await page.locator(".perf-page").waitFor();
  return { page, errors };
}

const toastShown = (page, text) => page.waitForFunction((t) => window.__toasts.some((s) => s.startsWith(t)), text);
const tab = (page, name) => page.getByRole("tab", { name: new RegExp(`^${name}`) });
const counterRow = (page) => page.locator(".perf-table tbody tr", { has: page.locator(".perf-app-name", { hasText: /^cvx_counter$/ }) });

test("a counter sleeps, wakes, is excluded and comes back", GUARD, async () => {
  const { page, errors } = await openPerformance();
  await page.getByPlaceholder("Filter apps…").fill("cvx_counter");
  await counterRow(page).waitFor();
  assert.equal(await counterRow(page).locator(".perf-app-path").textContent(), TOOL);

  await counterRow(page).getByRole("button", { name: "Sleep" }).click();
  const dialog = page.getByRole("alertdialog");
  await dialog.getByText("Sleep cvx_counter?").waitFor();
  await dialog.getByRole("button", { name: "Sleep app" }).click();
  await toastShown(page, "Slept cvx_counter");
  // The stop signal is delivered a moment after the answer: wait for its state.
  await waitForState(counter.pid, "T");
  await tab(page, "Sleeping").click();
  await counterRow(page).getByRole("button", { name: "Wake" }).click();
  await toastShown(page, "Waked cvx_counter");
  await waitForState(counter.pid, "S");

  await tab(page, "Active").click();
  await counterRow(page).getByRole("button", { name: "Exclude" }).click();
  await toastShown(page, "Excluded cvx_counter");
  await page.getByText("No matching apps").waitFor();
  await tab(page, "Excluded").click();
  const excludedRow = page.locator(".perf-table tbody tr", { hasText: "c:\\tools\\counter\\cvx_counter" });
  await excludedRow.getByRole("button", { name: "Remove" }).click();
  await toastShown(page, "Removed from exclusions");
  await page.getByText("No excluded apps").waitFor();
  await tab(page, "Active").click();
  await counterRow(page).waitFor();
  assert.deepEqual(errors, []);
  await page.close();
});

test("the three tabs over a fixed answer", GUARD, async (t) => {
  const { page } = await openPerformance();
  await page.evaluate(() => {
    const instances = (n) => Array.from({ length: n }, (_, i) => ({ pid: 100 + i, started_at: 1_700_000_000 }));
    const app = (name, cpu, memory, impact, n, blocked) => ({
      app_id: `c:\\program files\\${name.toLowerCase()}\\${name.toLowerCase()}.exe`,
      display_name: name,
      exe_path: `C:\\Program Files\\${name}\\${name}.exe`,
      memory_bytes: memory,
      cpu_percent: cpu,
      impact,
      instance_count: n,
      instances: instances(n),
      can_suspend: blocked === null,
      block_reason: blocked,
    });
    window.__answers.list_running_apps = {
      active: [
        app("Browser", 23.4, 2_400_000_000, "high", 12, null),
        app("Editor", 6.1, 480_000_000, "medium", 3, null),
        app("Explorer", 1.2, 150_000_000, "low", 1, "Critical shell process"),
        app("Player", 0, 64_000_000, "low", 2, null),
      ],
      sleeping: [
        {
          app_id: "c:\\tools\\sync\\sync.exe",
          display_name: "Sync",
          exe_path: "c:\\tools\\sync\\sync.exe",
          instances: instances(2),
          suspended_at: Date.now() - 5 * 60_000,
        },
      ],
    };
    window.__answers.list_excluded_apps = ["c:\\program files\\updater\\updater.exe"];
  });
  await page.getByRole("button", { name: "↻ Refresh" }).click();
  await page.locator(".perf-app-name", { hasText: "Browser" }).waitFor();
  await page.mouse.move(0, 0);
  for (const name of ["Active", "Sleeping", "Excluded"]) {
    await tab(page, name).click();
    await page.locator(".perf-table").waitFor();
    await matchBaseline(t, page, await page.screenshot(), `performance-${name.toLowerCase()}.png`);
  }
  await page.close();
});
