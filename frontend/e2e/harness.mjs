// What the browser tests share: the running test host (started by
// scripts/browser-test.sh, which hands its address over in CORVANTIX_TESTHOST_URL) and
// Debian's Chromium, driven by playwright-core. No browser is ever downloaded.
import { execFile } from "node:child_process";
import { mkdtemp, mkdir, rm } from "node:fs/promises";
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

/** The bridge script of one transport, as the host program writes it. */
export async function bridgeScript(transport) {
  const bin = process.env.CORVANTIX_TESTHOST_BIN;
  if (!bin) throw new Error("CORVANTIX_TESTHOST_BIN is not set: run scripts/browser-test.sh");
  const { stdout } = await promisify(execFile)(bin, ["--print-bridge-script", transport]);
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
export async function openBrowser() {
  const profile = await mkdtemp(path.join(tmpdir(), "corvantix-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CORVANTIX_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: { width: 1280, height: 800 },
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
