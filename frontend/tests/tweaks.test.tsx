import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, type Mock } from "vitest";
import { ConfirmDialog } from "../components/confirm";
import { resetElevationAnswer } from "../components/ElevationBanner";
import { ToastStack } from "../components/toasts";
import { UndoProvider, useUndo, type UndoApi } from "../components/undo";
import {
  bulkToast,
  buildTweakExplainPrompt,
  filterContextMenu,
  groupTweaks,
  summaryClass,
  type ContextMenuEntry,
  type TweakFailure,
  type TweakState,
} from "../screens/tweaks/tweakRules";
import { TweaksPage } from "../screens/tweaks/TweaksPage";
import { installFakeBridge } from "./fakeBridge";
import { deferred } from "./scanFixtures";

type Answer = (args: Record<string, unknown>) => Promise<unknown>;

const tweak = (id: string, category: string, tweaked = false, fields: Partial<TweakState> = {}): TweakState => ({
  id,
  label: `Label ${id}`,
  description: `About ${id}`,
  category,
  tweaked,
  impact: "low",
  requiresAdmin: false,
  ...fields,
});
const failure = (n: number): TweakFailure => ({ id: `f${n}`, label: `F${n}`, message: "no" });

let undoApi: UndoApi | null = null;
function UndoProbe() {
  undoApi = useUndo();
  return null;
}

function backend(list: TweakState[], refuse: Record<string, string> = {}): Record<string, Answer> {
  return {
    is_elevated: async () => true,
    list_tweaks: async () => list.map((t) => ({ ...t })),
    set_tweak: async (args) => {
      const id = args.id as string;
      if (id in refuse) return { id, ok: false, tweaked: false, message: refuse[id] };
      const t = list.find((x) => x.id === id)!;
      t.tweaked = args.apply as boolean;
      return { id, ok: true, tweaked: t.tweaked, message: "ok" };
    },
  };
}

function mount(tab: string | null, answers: Record<string, Answer>) {
  const bridge = installFakeBridge((name, args) =>
    answers[name] ? answers[name]!(args) : Promise.reject(`Command ${name} not found`),
  );
  render(
    <UndoProvider>
      <TweaksPage tab={tab} />
      <UndoProbe />
      <ToastStack />
      <ConfirmDialog />
    </UndoProvider>,
  );
  const calls = (cmd: string) =>
    (bridge.transport.invoke as Mock).mock.calls.filter(([n]) => n === cmd).map(([, a]) => a as Record<string, unknown>);
  return { calls };
}

const settle = () => act(async () => {});
const toasts = () => [...document.querySelectorAll(".toast")].map((t) => [t.className, t.querySelector(".toast-body")!.textContent]);
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const switchOf = (id: string) => document.querySelector(`[data-tweak-id="${id}"] .toggle-switch`) as HTMLButtonElement;
const tabButton = (label: string) =>
  [...document.querySelectorAll<HTMLButtonElement>(".segmented button, [role=tab]")].find((b) =>
    b.textContent!.includes(label),
  )!;

afterEach(() => {
  resetElevationAnswer();
  undoApi = null;
  localStorage.clear();
});

describe("tweak rules", () => {
  it("groups the filtered tweaks in the fixed order, unknown categories first", () => {
    const list = [tweak("s", "System"), tweak("x", "Odd"), tweak("e", "Explorer"), tweak("sec", "Security")];
    expect(groupTweaks(list).map((g) => g.category)).toEqual(["Odd", "Security", "Explorer", "System"]);
    expect(groupTweaks(list, ["System"]).map((g) => g.tweaks.map((t) => t.id))).toEqual([["s"]]);
  });

  it.each([
    ["one success", 1, 0, "Applied 1 tweak", false, "tweaks-batch-summary ok"],
    ["successes", 3, 0, "Applied 3 tweaks", false, "tweaks-batch-summary ok"],
    ["nothing to do", 0, 0, "No tweaks needed changes", false, null],
    ["five failures", 0, 5, "Applied 0 of 5. Failed: F1, F2, F3, +2 more", true, "tweaks-batch-summary fail"],
    ["mixed", 2, 3, "Applied 2, 3 failed (F1, F2, F3)", true, "tweaks-batch-summary mixed"],
    ["mixed, more", 1, 4, "Applied 1, 4 failed (F1, F2, F3, +1 more)", true, "tweaks-batch-summary mixed"],
  ])("a batch with %s toasts its form and takes its summary class", (_, n, f, text, error, cls) => {
    const summary = { verb: "Applied" as const, succeeded: n, failures: Array.from({ length: f }, (_x, i) => failure(i + 1)) };
    expect(bulkToast(summary)).toEqual({ text, error });
    expect(summaryClass(summary)).toBe(cls);
  });

  it("builds the 24-line prompt, with REVERTED for an applied tweak", () => {
    const lines = buildTweakExplainPrompt(tweak("long-paths", "Explorer", true, { requiresAdmin: true, impact: "medium" })).split("\n");
    expect(lines).toHaveLength(24);
    expect(lines[0]).toBe('A Windows tweak called "Label long-paths" is about to be REVERTED.');
    expect(lines.slice(3, 8)).toEqual([
      "- ID: long-paths",
      "- Category: Explorer",
      "- Impact rating: medium",
      "- Requires admin: yes",
      "- Description (from app): About long-paths",
    ]);
    expect(lines.flatMap((l, i) => (l === "" ? [i + 1] : []))).toEqual([2, 9, 11, 14, 17, 20, 23]);
    expect(lines.filter((l) => l.startsWith("### "))).toEqual([
      "### What it changes",
      "### Why someone enables it",
      "### Risks & side effects",
      "### How to revert manually",
    ]);
    expect(buildTweakExplainPrompt(tweak("a", "UI")).split("\n")[0]).toContain("is about to be APPLIED.");
  });

  it("filters context-menu entries by name, scope or provider, never the key path", () => {
    const entry = (id: string, scope: string, provider: string): ContextMenuEntry => ({
      id,
      displayName: `Open with ${id}`,
      keyPath: `HKCR\\*\\shell\\${id}Key`,
      scope,
      provider,
      disabled: false,
    });
    const list = [entry("a", "Files", "Acme"), entry("b", "Folders", "acme tools"), entry("c", "Files", "")];
    expect(filterContextMenu(list, "ACME").map((g) => [g.scope, g.entries.map((e) => e.id)])).toEqual([
      ["Files", ["a"]],
      ["Folders", ["b"]],
    ]);
    expect(filterContextMenu(list, "ckey")).toEqual([]);
  });
});

describe("tweak list", () => {
  it("a bulk apply records failures, undoes only the successes in order, and keeps its summary across category tabs", async () => {
    const list = [
      tweak("a", "Security"),
      tweak("b", "Security", false, { requiresAdmin: true }),
      tweak("c", "Security"),
      tweak("d", "Security", true),
      tweak("s", "System"),
    ];
    const { calls } = mount("security", backend(list, { b: "Elevation cancelled (UAC declined)" }));
    await settle();
    fireEvent.click(button("Apply all"));
    await settle();
    fireEvent.click(button("Skip"));
    await settle();
    expect(calls("set_tweak")).toEqual([
      { id: "a", apply: true },
      { id: "b", apply: true },
      { id: "c", apply: true },
    ]);
    expect(toasts()).toEqual([["toast toast-error", "Applied 2, 1 failed (Label b)"]]);
    const box = document.querySelector(".tweaks-batch-summary")!;
    expect(box.className).toBe("tweaks-batch-summary mixed");
    expect(box.querySelector(".tweaks-batch-summary-head")!.textContent).toContain("Last batch: Applied 2 • 1 failed");
    expect(box.querySelector("li")!.textContent).toBe("Label b - Elevation cancelled (UAC declined)");
    expect(undoApi!.stack.map((e) => e.label)).toEqual(["Tweaks: Applied 2 tweak(s)"]);

    fireEvent.click(tabButton("System"));
    await settle();
    expect(document.querySelector(".tweaks-batch-summary")).not.toBeNull();
    expect(calls("list_tweaks")).toHaveLength(2);

    await act(() => undoApi!.undoLast());
    expect(calls("set_tweak").slice(3)).toEqual([
      { id: "a", apply: false },
      { id: "c", apply: false },
    ]);
    fireEvent.click(button("Dismiss batch summary"));
    expect(document.querySelector(".tweaks-batch-summary")).toBeNull();
  });

  it("an apply with nothing to change shows no summary", async () => {
    mount("security", backend([tweak("a", "Security", true)]));
    await settle();
    fireEvent.click(button("Apply all"));
    await settle();
    fireEvent.click(button("Skip"));
    await settle();
    expect(toasts()).toEqual([["toast toast-success", "No tweaks needed changes"]]);
    expect(document.querySelector(".tweaks-batch-summary")).toBeNull();
  });

  it("changes one tweak with an undo entry, and a reverting change offers no restore point", async () => {
    const { calls } = mount("security", backend([tweak("a", "Security", true, { requiresAdmin: true })]));
    await settle();
    expect([...document.querySelectorAll("[data-tweak-id=a] .pill")].map((p) => p.textContent)).toEqual(["low", "admin", "applied"]);
    fireEvent.click(switchOf("a"));
    await settle();
    expect(document.querySelector(".confirm-title")).toBeNull();
    expect(calls("set_tweak")).toEqual([{ id: "a", apply: false }]);
    expect(undoApi!.stack.map((e) => [e.label, e.detail])).toEqual([["Tweak: Label a", "reverted → re-apply"]]);
    expect(switchOf("a").className).toBe("toggle-switch");
  });
});

describe("explainer", () => {
  it("shows the no-model text without asking the model", async () => {
    const { calls } = mount("security", {
      ...backend([tweak("a", "Security")]),
      ollama_status: async () => ({ running: true, recommended: null, models: [] }),
    });
    await settle();
    fireEvent.click(button("Explain Label a"));
    await settle();
    expect(document.querySelector(".callout-warn")!.textContent).toBe(
      "No Ollama model is installed. `ollama pull llama3.2` to get a small one.",
    );
    expect(calls("ollama_generate")).toEqual([]);
    expect(toasts()).toEqual([]);
  });

  it("closes on Escape like every other dialog", async () => {
    mount("security", {
      ...backend([tweak("a", "Security")]),
      ollama_status: async () => ({ running: false }),
    });
    await settle();
    fireEvent.click(button("Explain Label a"));
    await settle();
    expect(document.querySelector(".tweaks-explain-modal")).not.toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(document.querySelector(".tweaks-explain-modal")).toBeNull();
  });

  it("drops an answer that arrives after the modal was closed", async () => {
    const reply = deferred<unknown>();
    const { calls } = mount("security", {
      ...backend([tweak("a", "Security")]),
      ollama_status: async () => ({ running: true, recommended: "llama3.2", models: [] }),
      ollama_generate: () => reply.promise,
    });
    await settle();
    fireEvent.click(button("Explain Label a"));
    await settle();
    expect(document.querySelector(".confirm-message")!.textContent).toContain("Asking the local model…");
    expect(calls("ollama_generate")[0]!.model).toBe("llama3.2");
    fireEvent.click(button("Close"));
    reply.resolve({ ok: true, answer: "## late", model: "llama3.2", elapsedMs: 1200, error: null });
    await settle();
    expect(document.querySelector(".confirm-modal")).toBeNull();

    fireEvent.click(button("Explain Label a"));
    await settle();
    expect(document.querySelector(".tweaks-explain-model")!.textContent).toBe(
      "llama3.2 · 1.2s · runs locally, nothing leaves your machine.",
    );
  });
});
