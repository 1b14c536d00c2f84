// Stand-ins for the Windows programs that the system screens' commands start, put on a
// test host's stand-in drive: the recorded-output fake PowerShell, recorders in place of
// explorer.exe and pnputil.exe, and the maintenance tasks' cmd.exe.
import { chmod, copyFile, mkdir, readFile, readdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { matchBaseline, recordToasts, shotWithout, skipFirstStartNotices, spyOnBridge } from "./harness.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");

export const POWERSHELL = "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe";
export const EXPLORER = "C:\\Windows\\explorer.exe";
export const PNPUTIL = "C:\\Windows\\System32\\pnputil.exe";
export const CMD = "C:\\Windows\\System32\\cmd.exe";

/** The host path of a path on the stand-in's C: drive. */
export const hostPath = (winroot, windowsPath) => path.join(winroot, "C", ...windowsPath.slice(3).split("\\"));

/** A helper program built with the tests. */
export const testTool = (name) => path.join(path.dirname(process.env.CORVANTIX_TESTHOST_BIN), "tests", name);

async function putTool(winroot, windowsPath, tool) {
  const target = hostPath(winroot, windowsPath);
  await mkdir(path.dirname(target), { recursive: true });
  await copyFile(testTool(tool), target);
  return target;
}

/**
 * Puts the fake PowerShell in place with one answer per entry of `answers`: its key
 * names the file, its value is { when, lines } (see tests/tools/fake_powershell.cpp).
 * Starts that no answer matches fail, as a missing Windows feature would.
 */
export async function installFakePowerShell(winroot, answers) {
  const target = await putTool(winroot, POWERSHELL, "fake_powershell");
  await writeAnswers(winroot, answers);
  return target;
}

/** Replaces or adds answers of an installed fake PowerShell. */
export async function writeAnswers(winroot, answers) {
  const dir = `${hostPath(winroot, POWERSHELL)}.answers`;
  await mkdir(dir, { recursive: true });
  for (const [name, { when, lines }] of Object.entries(answers)) {
    await writeFile(path.join(dir, name), `#when ${when}\n${lines}\n`);
  }
}

/** The first line of each health probe's script, which tells the probes apart. */
const PROBE_HEADS = {
  battery: "health probe: battery wear",
  bsod: "health probe: unexpected shutdowns",
  defender: "health probe: Microsoft Defender",
  drivers: "health probe: present devices",
  drives: "health probe: space on the local fixed disks",
  memory: "health probe: memory in use",
  network: "health probe: the fastest connected physical adapter",
  reboot: "health probe: a pending restart",
  smart: "health probe: disk health",
  thermal: "health probe: hottest thermal zone",
  updates: "health probe: updates waiting",
};

/** The eleven probes' recorded outputs (tests/fixtures/health) as fake PowerShell answers. */
export async function healthProbeAnswers() {
  const dir = path.join(repoRoot, "tests", "fixtures", "health");
  const answers = {};
  for (const file of await readdir(dir)) {
    const id = path.basename(file, ".txt");
    if (!PROBE_HEADS[id]) continue;
    const text = (await readFile(path.join(dir, file), "utf8")).replace(/^\uFEFF/, "").trimEnd();
    answers[`probe-${id}`] = { when: PROBE_HEADS[id], lines: text };
  }
  return answers;
}

/**
 * A recorder (tests/tools/cvx_record) at `windowsPath`; `calls()` answers the argument lists
 * it got, `callsOnce(n)` waits (two minutes at most) until it got `n` starts: a program the
 * shell opens is not awaited.
 */
export async function installRecorder(winroot, windowsPath) {
  const target = await putTool(winroot, windowsPath, "cvx_record");
  const calls = async () => {
    const text = await readFile(`${target}.calls`, "utf8").catch(() => "");
    return text
      .split("\n")
      .filter((l) => l !== "")
      .map((l) => [...l.matchAll(/\[([^\]]*)\]/g)].map((m) => m[1]));
  };
  return {
    calls,
    async callsOnce(n) {
      const until = Date.now() + 120_000;
      let got = await calls();
      while (got.length < n && Date.now() < until) {
        await new Promise((resolve) => setTimeout(resolve, 100));
        got = await calls();
      }
      return got;
    },
  };
}

/**
 * The maintenance tasks' cmd.exe: tests/tools/fake_cmd, which says what it would run.
 * With `holdFile` it first creates that host file and then waits to be killed.
 */
export async function installFakeCmd(winroot, { holdFile } = {}) {
  const target = hostPath(winroot, CMD);
  await mkdir(path.dirname(target), { recursive: true });
  const env = holdFile ? `CVX_FAKE_CMD_HOLD='${holdFile}' ` : "";
  await writeFile(target, `#!/bin/sh\n${env}exec '${testTool("fake_cmd")}' "$@"\n`);
  await chmod(target, 0o755);
}

// What the system screens' browser tests share besides the stand-ins.

/** Waits at most two minutes, polling every 100 ms (animation frames stall on a busy machine). */
export const POLL = { polling: 100, timeout: 120_000 };

/**
 * A new page of `browser` on `host` with the bridge spied on and the toasts recorded,
 * past the first-start notices, opened on the sidebar entry `label` when one is given.
 */
export async function openScreen(browser, host, label) {
  const page = await browser.context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  await spyOnBridge(page);
  await recordToasts(page);
  await skipFirstStartNotices(page);
  await page.goto(host.url);
  await page.locator(".smart-hero").waitFor();
  if (label) await openSidebarEntry(page, label);
  return { page, errors };
}

export async function openSidebarEntry(page, label) {
  await page.locator(".sidebar-nav .nav-item", { has: page.locator(".nav-label", { hasText: label }) }).first().click();
}

export const toastShown = (page, text) => page.waitForFunction((t) => window.__toasts.includes(t), text, POLL);

/** A button of the open confirmation dialog. */
export const dialogButton = (page, name) => page.locator(".confirm-modal").getByRole("button", { name, exact: true });

/** Compares the page with its baseline once fonts and transitions settled; `mask` hides texts that change by the minute. */
export async function shoot(t, page, name, mask = []) {
  await page.evaluate(() => document.fonts.ready);
  await page.waitForFunction(() => !document.getAnimations().some((a) => a instanceof CSSTransition), null, POLL);
  await page.mouse.move(0, 0);
  const shot = await shotWithout(page, ".toast-stack", { mask: mask.map((selector) => page.locator(selector)) });
  await matchBaseline(t, page, shot, name);
}
