// AI Insights against the real assistant commands and the fake Ollama server on the
// address the product asks, 127.0.0.1:11434. With the assistant enabled the screen
// becomes ready on the recommended model; a quick prompt's answer shows as Markdown,
// with the raw HTML of the answer removed, and Copy says "Answer copied".
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, test } from "node:test";
import { matchPageBaseline, openAppPage, openBrowser, startHost, waitUntil } from "./harness.mjs";

// Ends a hang; nothing here measures time.
const GUARD = { timeout: 180_000 };
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const OLLAMA_PORT = "11434";

const ANSWER = [
  "## What the scan found",
  "",
  "- **Temp files** are safe to remove.",
  "- Review `C:\\Users\\u\\Downloads` first.",
  "",
  '<script>window.__injected = true</script><img src="x" onerror="window.__injected = true">',
].join("\n");

let ollama;
let ollamaState;
let host;
let browser;

async function route(name, body) {
  await mkdir(path.join(ollamaState, "routes"), { recursive: true });
  await writeFile(path.join(ollamaState, "routes", `${name}.json`), JSON.stringify({ chunks: [JSON.stringify(body)] }));
}

before(async () => {
  ollamaState = await mkdtemp(path.join(tmpdir(), "corvantix-ollama-"));
  await route("api_tags", { models: [{ name: "gemma3:4b", size: 3338801804, details: { family: "gemma3" } }] });
  await route("api_generate", { model: "gemma3:4b", response: ANSWER, done: true });
  ollama = spawn("python3", [path.join(repoRoot, "tests", "tools", "fake_ollama.py"), "--state", ollamaState, "--port", OLLAMA_PORT], {
    stdio: ["ignore", "ignore", "pipe"],
  });
  let failure = "";
  ollama.stderr.on("data", (chunk) => (failure += chunk));
  await waitUntil(() => existsSync(path.join(ollamaState, "port")) || ollama.exitCode !== null, "the fake Ollama server");
  assert.equal(ollama.exitCode, null, `the fake Ollama server did not start on port ${OLLAMA_PORT}: ${failure}`);
  host = await startHost();
  browser = await openBrowser({ viewport: { width: 1280, height: 920 } });
});
after(async () => {
  await browser?.close();
  await host?.stop();
  if (ollamaState) await writeFile(path.join(ollamaState, "stop"), "").catch(() => {});
  ollama?.kill();
  if (ollamaState) await rm(ollamaState, { recursive: true, force: true });
});

async function openInsights() {
  const { page, errors } = await openAppPage(browser, host, {
    prefs: { aiEnabled: true },
    // The headless browser's clipboard asks no one; the test only needs to see the text.
    prepare: (page) =>
      page.addInitScript(() => {
        window.__copied = [];
        Object.defineProperty(navigator, "clipboard", {
          value: { writeText: async (text) => void window.__copied.push(text) },
          configurable: true,
        });
      }),
  });
  await page.locator(".sidebar-footer").getByRole("button", { name: "AI Insights" }).click();
  await page.locator(".ai-insights-page").waitFor();
  return { page, errors };
}

// The elapsed time is the live exchange's own.
const TIMES = ".ai-status-card:nth-child(4) .ai-status-value, .ai-answer-section .section-subtitle";

const toastShown = (page, text) => page.waitForFunction((t) => window.__toasts.includes(t), text, { polling: 100 });

test("ready on the recommended model; a quick prompt's answer as clean Markdown; Copy", GUARD, async (t) => {
  const { page, errors } = await openInsights();
  await page.locator(".page-badge", { hasText: "local" }).waitFor();
  assert.equal(await page.locator(".page-subtitle").textContent(), "Using gemma3:4b via local Ollama. Nothing leaves this machine.");
  assert.deepEqual(await page.locator(".ai-status-value").allTextContents(), ["Ollama · 127.0.0.1", "gemma3:4b", "100% local"]);
  await matchPageBaseline(t, page, "ai-insights-1280x920-dark-ready.png", TIMES);

  await page.getByRole("button", { name: /Explain my last scan/ }).click();
  const answer = page.locator(".ai-answer-card .markdown");
  await answer.locator("h2").waitFor();
  assert.equal(await answer.locator("h2").textContent(), "What the scan found");
  assert.deepEqual(await answer.locator("li").allTextContents(), ["Temp files are safe to remove.", "Review C:\\Users\\u\\Downloads first."]);
  assert.equal(await answer.locator("script, img, [onerror]").count(), 0);
  assert.equal(await page.evaluate(() => window.__injected === true), false);
  const sent = JSON.parse((await readFile(path.join(ollamaState, "requests", "api_generate.bin"), "latin1")).split("\r\n\r\n")[1]);
  assert.equal(sent.model, "gemma3:4b");
  assert.match(sent.prompt, /^I have not run a scan yet\./);
  assert.match(sent.system, /^You are an expert Windows system administrator/);
  await matchPageBaseline(t, page, "ai-insights-1280x920-dark-answer.png", TIMES);

  await page.getByRole("button", { name: "Copy" }).click();
  await toastShown(page, "Answer copied");
  assert.deepEqual(await page.evaluate(() => window.__copied), [ANSWER]);
  assert.deepEqual(errors, []);
  await page.close();
});
