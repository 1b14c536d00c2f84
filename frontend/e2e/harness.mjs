// What the browser tests share: the running test host (started by
// scripts/browser-test.sh, which hands its address over in CORVANTIX_TESTHOST_URL) and
// Debian's Chromium, driven by playwright-core. No browser is ever downloaded.
import { execFile, spawn } from "node:child_process";
import { chmod, mkdtemp, mkdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { chromium } from "playwright-core";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");

/** The host's start address with its token, the same address without it, and the token. */
export function testHost() {
  const url = process.env.CORVANTIX_TESTHOST_URL;
  if (!url) throw new Error("CORVANTIX_TESTHOST_URL is not set: run scripts/browser-test.sh");
  const parsed = new URL(url);
  const token = parsed.searchParams.get("token");
  if (!token) throw new Error(`no token in ${url}`);
  return { url, origin: parsed.origin, token };
}

function hostBinary() {
  const bin = process.env.CORVANTIX_TESTHOST_BIN;
  if (!bin) throw new Error("CORVANTIX_TESTHOST_BIN is not set: run scripts/browser-test.sh");
  return bin;
}

/**
 * A test host of this test file alone, on a fresh stand-in root, for tests whose
 * back-end state (the inbox, the settings) other files' pages must not touch.
 * Answers the same fields as `testHost()`, the root, and `stop()`.
 */
export async function startHost() {
  const winroot = await mkdtemp(path.join(tmpdir(), "corvantix-winroot-"));
  const child = spawn(hostBinary(), [], {
    env: { ...process.env, CORVANTIX_WINROOT: winroot },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let errors = "";
  child.stderr.on("data", (chunk) => (errors += chunk));
  const url = await new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const found = /^listening (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f-]+)$/m.exec(out);
      if (found) resolve(found[1]);
    });
    child.on("exit", (code) => reject(new Error(`the test host ended (${code}): ${errors}`)));
    child.on("error", reject);
  });
  const parsed = new URL(url);
  return {
    url,
    origin: parsed.origin,
    token: parsed.searchParams.get("token"),
    winroot,
    async stop() {
      if (child.exitCode === null) {
        const ended = new Promise((resolve) => child.once("exit", resolve));
        child.kill();
        await ended;
      }
      await rm(winroot, { recursive: true, force: true });
    },
  };
}

/**
 * Runs the product's scheduled-run mode, `corvantix --run-pipeline <id>`, on the
 * stand-in root of a host, so its outcome lands in that host's inbox. Its toast goes
 * to a notify-send that shows nothing: a test never pops up on the desktop.
 */
export async function runHeadless(winroot, pipelineId) {
  const bin = path.join(winroot, "fake-bin");
  await mkdir(bin, { recursive: true });
  const notifier = path.join(bin, "notify-send");
  await writeFile(notifier, "#!/bin/sh\nexit 0\n");
  await chmod(notifier, 0o755);
  const program = path.join(path.dirname(hostBinary()), "corvantix");
  return new Promise((resolve, reject) => {
    execFile(
      program,
      ["--run-pipeline", pipelineId],
      { env: { ...process.env, CORVANTIX_WINROOT: winroot, PATH: `${bin}:/usr/bin:/bin` } },
      (error, stdout, stderr) => {
        if (error && typeof error.code !== "number") reject(error);
        else resolve({ code: error ? error.code : 0, stderr });
      },
    );
  });
}

/** The bridge script of one transport, as the host program writes it. */
export async function bridgeScript(transport) {
  const { stdout } = await promisify(execFile)(hostBinary(), ["--print-bridge-script", transport]);
  return stdout;
}

/** Where screenshots go: build/screenshots in the repository. */
export async function screenshotPath(name) {
  const dir = path.join(repoRoot, "build", "screenshots");
  await mkdir(dir, { recursive: true });
  return path.join(dir, name);
}

const CHROMIUM_FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/**
 * A headless Chromium with a fresh, empty profile; `close()` ends it and removes the
 * profile. `errors` collects the page's uncaught errors and console errors.
 */
export async function openBrowser({ viewport = { width: 1280, height: 800 } } = {}) {
  const profile = await mkdtemp(path.join(tmpdir(), "corvantix-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CORVANTIX_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport,
  });
  const page = context.pages()[0] ?? (await context.newPage());
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  return {
    context,
    page,
    errors,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}
