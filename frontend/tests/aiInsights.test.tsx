import { act, fireEvent, render, screen } from "@testing-library/react";
import { readFileSync } from "node:fs";
import path from "node:path";
import { afterEach, describe, expect, it, vi, type Mock } from "vitest";
import { ToastStack } from "../components/toasts";
import { AiInsightsPage, readStoredPreferences } from "../screens/ai/AiInsightsPage";
import { AI_SYSTEM_PROMPT } from "../screens/ai/aiPrompts";
import { installFakeBridge } from "./fakeBridge";
import { deferred } from "./scanFixtures";

type Answer = (args: Record<string, unknown>) => Promise<unknown>;

const fixture = (name: string) => readFileSync(path.join(__dirname, "fixtures", "ai", name), "utf8");
const json = (name: string) => JSON.parse(fixture(name)) as unknown;

const RUNNING = { running: true, url: "http://127.0.0.1:11434", models: [], recommended: "gemma3:4b", error: null };
const ANSWERED = async () => ({ ok: true, model: "gemma3:4b", answer: "## Fine\n- all good", elapsedMs: 2345, error: null });

function show(answers: Record<string, Answer>, prefs: Record<string, unknown> | null = { aiEnabled: true }) {
  if (prefs) localStorage.setItem("corvantix:prefs", JSON.stringify(prefs));
  const bridge = installFakeBridge((name, args) =>
    answers[name] ? answers[name]!(args) : Promise.reject(`Command ${name} not found`),
  );
  const view = render(
    <>
      <AiInsightsPage />
      <ToastStack />
    </>,
  );
  const calls = (cmd: string) =>
    (bridge.transport.invoke as Mock).mock.calls.filter(([n]) => n === cmd).map(([, a]) => a as Record<string, unknown>);
  return { calls, view };
}

const settle = () => act(async () => {});
const toasts = () => [...document.querySelectorAll(".toast")].map((t) => [t.className.replace("toast ", ""), t.querySelector(".toast-body")!.textContent]);
const card = (label: string) => screen.getByRole("button", { name: new RegExp(label) }) as HTMLButtonElement;
const subtitle = () => document.querySelector(".page-subtitle")!.textContent;
const statusLabels = () => [...document.querySelectorAll(".ai-status-label")].map((l) => l.textContent);

afterEach(() => {
  sessionStorage.clear();
  vi.restoreAllMocks();
});

describe("readiness", () => {
  it.each<[string, Record<string, unknown> | null, unknown, string, string, boolean]>([
    ["nothing stored", null, RUNNING, "AI Insights is disabled. Enable it in Settings to get explanations from a local LLM.", "offline", false],
    ["disabled", { aiEnabled: false, aiModel: "llama3" }, RUNNING, "AI Insights is disabled. Enable it in Settings to get explanations from a local LLM.", "offline", false],
    ["no server", { aiEnabled: true, aiModel: "llama3" }, { running: false, recommended: null }, "Ollama is not running. Install Ollama and start it (it listens on 127.0.0.1:11434).", "offline", false],
    ["no model chosen nor recommended", { aiEnabled: true, aiModel: "" }, { running: true, recommended: null }, "Pick a model in Settings (Gemma 4B is a good start).", "offline", false],
    ["the recommended model", { aiEnabled: true, aiModel: "" }, RUNNING, "Using gemma3:4b via local Ollama. Nothing leaves this machine.", "local", true],
    ["the chosen model first", { aiEnabled: true, aiModel: "llama3" }, RUNNING, "Using llama3 via local Ollama. Nothing leaves this machine.", "local", true],
  ])("%s", async (_label, prefs, status, text, badge, ready) => {
    const { calls } = show({ ollama_status: async () => status }, prefs);
    await settle();
    expect(subtitle()).toBe(text);
    expect(document.querySelector(".page-badge .pill")!.className).toBe(ready ? "pill pill-safe" : "pill pill-muted");
    expect(document.querySelector(".page-badge")!.textContent).toBe(badge);
    expect(document.querySelector(".empty-state-title")?.textContent ?? null).toBe(ready ? null : "Set up local AI");
    expect(statusLabels()).toEqual(ready ? ["Backend", "Model", "Privacy"] : []);
    expect(calls("ollama_status")).toHaveLength(1);
  });

  it("reads the preferences again on their event and on a storage change", async () => {
    show({ ollama_status: async () => RUNNING }, { aiEnabled: false });
    await settle();
    localStorage.setItem("corvantix:prefs", JSON.stringify({ aiEnabled: true, aiModel: "phi3" }));
    act(() => void window.dispatchEvent(new Event("corvantix:prefs")));
    expect(subtitle()).toBe("Using phi3 via local Ollama. Nothing leaves this machine.");
    localStorage.setItem("corvantix:prefs", "not json");
    act(() => void window.dispatchEvent(new Event("storage")));
    expect(readStoredPreferences()).toEqual({});
    expect(subtitle()).toBe("AI Insights is disabled. Enable it in Settings to get explanations from a local LLM.");
  });
});

describe("prompts", () => {
  const sources: Record<string, Answer> = {
    ollama_status: async () => RUNNING,
    ollama_generate: ANSWERED,
    list_privacy_toggles: async () => json("privacy_toggles.json"),
    drift_list_snapshots: async () => json("drift_snapshots.json"),
    drift_diff: async () => json("drift_diff.json"),
    list_browser_extensions: async () => json("browser_extensions.json"),
  };
  const snapshots = json("drift_snapshots.json") as Array<{ file: string }>;

  it.each<[string, string, string, boolean]>([
    ["explain-scan with a summary", "Explain my last scan", fixture("explain-scan.txt"), true],
    ["explain-scan without one", "Explain my last scan", "I have not run a scan yet. In one short paragraph, recommend which of these to run first on a Windows 11 machine: System Junk, App Caches, Browser Cleanup, Privacy Hardening. Format the answer as Markdown.", false],
    ["privacy-review, which never gets the summary", "Review my privacy posture", fixture("privacy-review.txt"), true],
    ["drift-summary of the two newest snapshots", "Summarize my latest drift", fixture("drift-summary.txt"), false],
    ["extension-audit of the non-low-risk ones", "Audit my browser extensions", fixture("extension-audit.txt"), false],
  ])("%s", async (_label, label, prompt, withSummary) => {
    if (withSummary) localStorage.setItem("corvantix:lastScanSummary", fixture("last_scan_summary.json"));
    const { calls } = show(sources, { aiEnabled: true, aiModel: "llama3" });
    await settle();
    act(() => fireEvent.click(card(label)));
    await settle();
    expect(calls("ollama_generate")).toEqual([{ model: "llama3", prompt, system: AI_SYSTEM_PROMPT }]);
    expect((screen.getByRole("textbox") as HTMLTextAreaElement).value).toBe(prompt);
    expect(card(label).className).toBe("ai-preset-card active");
    if (label.startsWith("Summarize")) expect(calls("drift_diff")).toEqual([{ beforeFile: snapshots[1]!.file, afterFile: snapshots[0]!.file }]);
  });

  it.each<[string, Record<string, Answer>, string, string]>([
    [
      "one drift snapshot never asks for a diff",
      { drift_list_snapshots: async () => [snapshots[0]] },
      "Summarize my latest drift",
      "I have fewer than two drift snapshots. Briefly explain in plain English why it's useful to take periodic snapshots of installed apps, services, and scheduled tasks. Format your answer as Markdown.",
    ],
    ["no diff", { drift_diff: async () => null }, "Summarize my latest drift", "Unable to compute a drift diff."],
    [
      "only low-risk extensions",
      { list_browser_extensions: async () => [(json("browser_extensions.json") as unknown[])[0]] },
      "Audit my browser extensions",
      "These are my non-low-risk browser extensions:\n(no medium/high risk extensions)\n\nIn under 200 words, identify any that look suspicious or whose permissions exceed their stated purpose. Format your answer as Markdown.",
    ],
  ])("%s", async (_label, over, label, prompt) => {
    const { calls } = show({ ...sources, ...over });
    await settle();
    act(() => fireEvent.click(card(label)));
    await settle();
    expect(calls("ollama_generate").map((a) => a.prompt)).toEqual([prompt]);
    if (label.startsWith("Summarize") && prompt.startsWith("I have")) expect(calls("drift_diff")).toEqual([]);
  });

  it("ends a preset silently when its data cannot be read, the card staying highlighted", async () => {
    const { calls } = show({ ...sources, list_privacy_toggles: async () => Promise.reject("Command list_privacy_toggles not found") });
    await settle();
    act(() => fireEvent.click(card("Review my privacy posture")));
    await settle();
    expect(calls("ollama_generate")).toEqual([]);
    expect(toasts()).toEqual([]);
    expect(document.querySelector(".banner-error")).toBeNull();
    expect(card("Review my privacy posture").className).toBe("ai-preset-card active");
  });

  it.each<[string, string, boolean]>([
    ["a question gets the last scan's summary in front", "Why is my disk full?", true],
    ["a question that says \"Here are my\" goes alone", "Here are my services: Spooler. Which can go?", false],
  ])("%s", async (_label, question, attached) => {
    localStorage.setItem("corvantix:lastScanSummary", fixture("last_scan_summary.json"));
    const { calls } = show(sources);
    await settle();
    fireEvent.change(screen.getByRole("textbox"), { target: { value: `  ${question}  ` } });
    expect(document.querySelector(".ai-ask-meta")!.textContent).toBe(`${question.length} characters`);
    act(() => fireEvent.click(screen.getByRole("button", { name: "Ask" })));
    await settle();
    const summary = JSON.stringify(json("last_scan_summary.json"), null, 2);
    const sent = attached
      ? `Context - my most recent Corvantix scan summary (JSON):\n\n\`\`\`json\n${summary}\n\`\`\`\n\nMy question:\n\n${question}`
      : question;
    expect(calls("ollama_generate").map((a) => a.prompt)).toEqual([sent]);
  });
});

describe("answers", () => {
  it("shows the answer as cleaned Markdown with its time, and copies it", async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const reply = deferred<unknown>();
    show({ ollama_status: async () => RUNNING, ollama_generate: () => reply.promise });
    await settle();
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "Explain" } });
    act(() => fireEvent.click(screen.getByRole("button", { name: "Ask" })));
    expect(screen.getByRole("button", { name: "Thinking…" })).toHaveProperty("disabled", true);
    expect(card("Explain my last scan").disabled).toBe(true);
    expect(statusLabels()).not.toContain("Last response");
    const markdown = "## Result\n\n<script>window.bad = 1</script>\n\n<img src=x onerror=alert(1)>\n\n**bold**";
    await act(async () => reply.resolve({ ok: true, answer: markdown, elapsedMs: 2345, error: null }));
    const answer = document.querySelector(".ai-answer-card .markdown")!;
    expect(answer.querySelector("h2")!.textContent).toBe("Result");
    expect(answer.querySelector("strong")!.textContent).toBe("bold");
    expect(answer.querySelector("script, img")).toBeNull();
    expect([...document.querySelectorAll(".section-subtitle")].at(-1)!.textContent).toBe("Generated in 2.3s · gemma3:4b");
    expect(statusLabels()).toEqual(["Backend", "Model", "Privacy", "Last response"]);
    expect([...document.querySelectorAll(".ai-status-value")].at(-1)!.textContent).toBe("2.3s");
    act(() => fireEvent.click(screen.getByRole("button", { name: "Copy" })));
    await settle();
    expect(writeText).toHaveBeenCalledWith(markdown);
    writeText.mockRejectedValueOnce(new Error("denied"));
    act(() => fireEvent.click(screen.getByRole("button", { name: "Copy" })));
    await settle();
    expect(toasts()).toEqual([["toast-success", "Answer copied"], ["toast-error", "Copy failed"]]);
  });

  it.each<[string, Answer, string]>([
    ["the server's error", async () => ({ ok: false, answer: "", elapsedMs: 0, error: "Request failed: refused" }), "Request failed: refused"],
    ["no error text", async () => ({ ok: false, answer: "", elapsedMs: 0, error: null }), "Unknown error"],
    ["a rejected call", async () => Promise.reject({ message: "Command ollama_generate not found" }), "Command ollama_generate not found"],
  ])("shows %s in the error banner and clears the last answer", async (_label, failure, text) => {
    let answer: Answer = ANSWERED;
    show({ ollama_status: async () => RUNNING, ollama_generate: (a) => answer(a) });
    await settle();
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "Explain" } });
    act(() => fireEvent.click(screen.getByRole("button", { name: "Ask" })));
    await settle();
    expect(document.querySelector(".ai-answer-card")).not.toBeNull();
    answer = failure;
    act(() => fireEvent.click(screen.getByRole("button", { name: "Ask" })));
    await settle();
    expect(document.querySelector(".banner-error")!.textContent).toBe(text);
    expect(document.querySelector(".ai-answer-card")).toBeNull();
  });
});

describe("the auto-run handed over by Smart Scan", () => {
  it("stays stored while the assistant is disabled and runs once it is enabled", async () => {
    sessionStorage.setItem("corvantix:aiAutoRun", "explain-scan");
    const { calls } = show({ ollama_status: async () => RUNNING, ollama_generate: ANSWERED }, { aiEnabled: false });
    await settle();
    expect(sessionStorage.getItem("corvantix:aiAutoRun")).toBe("explain-scan");
    expect(calls("ollama_generate")).toEqual([]);
    localStorage.setItem("corvantix:prefs", JSON.stringify({ aiEnabled: true }));
    act(() => void window.dispatchEvent(new Event("corvantix:prefs")));
    await settle();
    expect(sessionStorage.getItem("corvantix:aiAutoRun")).toBeNull();
    expect(calls("ollama_generate").map((a) => String(a.prompt).slice(0, 24))).toEqual(["I have not run a scan ye"]);
    expect(card("Explain my last scan").className).toBe("ai-preset-card active");
  });

  it("waits for the status before it decides", async () => {
    sessionStorage.setItem("corvantix:aiAutoRun", "explain-scan");
    const status = deferred<unknown>();
    const { calls } = show({ ollama_status: () => status.promise, ollama_generate: ANSWERED });
    await settle();
    expect(sessionStorage.getItem("corvantix:aiAutoRun")).toBe("explain-scan");
    await act(async () => status.resolve(RUNNING));
    expect(calls("ollama_generate")).toHaveLength(1);
  });

  it("removes an id that names no preset without running anything", async () => {
    sessionStorage.setItem("corvantix:aiAutoRun", "no-such-preset");
    const { calls } = show({ ollama_status: async () => RUNNING, ollama_generate: ANSWERED });
    await settle();
    expect(sessionStorage.getItem("corvantix:aiAutoRun")).toBeNull();
    expect(calls("ollama_generate")).toEqual([]);
  });

  it("drops a status answer that comes after the screen was left", async () => {
    sessionStorage.setItem("corvantix:aiAutoRun", "explain-scan");
    const status = deferred<unknown>();
    const { calls, view } = show({ ollama_status: () => status.promise, ollama_generate: ANSWERED });
    view.unmount();
    await act(async () => status.resolve(RUNNING));
    expect(calls("ollama_generate")).toEqual([]);
    expect(sessionStorage.getItem("corvantix:aiAutoRun")).toBe("explain-scan");
  });
});
