import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, type Mock } from "vitest";
import { ConfirmDialog } from "../components/confirm";
import { resetElevationAnswer } from "../components/ElevationBanner";
import { ToastStack } from "../components/toasts";
import { UndoProvider, useUndo, type UndoApi } from "../components/undo";
import { PrivacyPage } from "../screens/privacy/PrivacyPage";
import { clampPasses, groupToggles, passesFromInput, type PrivacyToggleState } from "../screens/privacy/privacyRules";
import { installFakeBridge } from "./fakeBridge";

type Answer = (args: Record<string, unknown>) => Promise<unknown>;

const toggle = (id: string, category: string, hardened = false, impact = "low"): PrivacyToggleState => ({
  id,
  label: `Label ${id}`,
  description: `About ${id}`,
  category,
  hardened,
  impact,
});

let undoApi: UndoApi | null = null;
function UndoProbe() {
  undoApi = useUndo();
  return null;
}

/** The back-end's toggles in memory: set_privacy_toggle changes them, listing reads them. */
function backend(list: PrivacyToggleState[], refuse: Record<string, string> = {}): Record<string, Answer> {
  return {
    is_elevated: async () => true,
    list_privacy_toggles: async () => list.map((t) => ({ ...t })),
    set_privacy_toggle: async (args) => {
      const id = args.id as string;
      if (refuse[id]) return { id, ok: false, hardened: false, message: refuse[id] };
      const t = list.find((x) => x.id === id)!;
      t.hardened = args.harden as boolean;
      return { id, ok: true, hardened: t.hardened, message: "ok" };
    },
  };
}

function mount(tab: string | null, answers: Record<string, Answer>) {
  const bridge = installFakeBridge((name, args) =>
    answers[name] ? answers[name]!(args) : Promise.reject(`Command ${name} not found`),
  );
  render(
    <UndoProvider>
      <PrivacyPage tab={tab} />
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
const sections = () => [...document.querySelectorAll(".section-title")].map((h) => h.textContent);
const switchOf = (id: string) =>
  document.querySelector(`[data-toggle-id="${id}"] .toggle-switch`) as HTMLButtonElement;
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const confirmTitle = () => document.querySelector(".confirm-title")?.textContent;

async function answerConfirm(label: string) {
  await settle();
  fireEvent.click(button(label));
  await settle();
}

afterEach(() => {
  resetElevationAnswer();
  undoApi = null;
  localStorage.clear();
});

describe("privacy rules", () => {
  it("groups by the fixed category order, unknown categories after in first-appearance order", () => {
    const list = [
      toggle("a", "Search"),
      toggle("b", "Zeta"),
      toggle("c", "Telemetry"),
      toggle("d", "Alpha"),
      toggle("e", "Search"),
      toggle("f", "Lock screen"),
      toggle("g", "Permissions"),
    ];
    expect(groupToggles(list).map((g) => [g.category, g.toggles.map((t) => t.id)])).toEqual([
      ["Telemetry", ["c"]],
      ["Search", ["a", "e"]],
      ["Permissions", ["g"]],
      ["Lock screen", ["f"]],
      ["Zeta", ["b"]],
      ["Alpha", ["d"]],
    ]);
  });

  it.each([
    ["", 3, 3],
    ["0", 0, 1],
    ["-4", -4, 1],
    ["5", 5, 5],
    ["12", 12, 7],
    ["2.9", 2, 2],
  ])("passes typed as %j read %d and are sent as %d", (text, read, sent) => {
    expect(passesFromInput(text)).toBe(read);
    expect(clampPasses(passesFromInput(text))).toBe(sent);
  });
});

describe("privacy toggles", () => {
  it("lists the sections and changes one toggle: the offer only when hardening, an undo entry each", async () => {
    const list = [toggle("t1", "Telemetry"), toggle("s1", "Search", true, "high")];
    const { calls } = mount(null, backend(list));
    await settle();
    expect(sections()).toEqual(["Telemetry", "Search"]);
    expect(switchOf("s1").className).toBe("toggle-switch on");
    expect(switchOf("s1").getAttribute("aria-checked")).toBe("true");

    fireEvent.click(switchOf("t1"));
    await settle();
    expect(confirmTitle()).toBe("Create restore point?");
    expect(switchOf("t1").disabled).toBe(true);
    await answerConfirm("Skip");
    expect(calls("set_privacy_toggle")).toEqual([{ id: "t1", harden: true }]);
    expect(switchOf("t1").className).toBe("toggle-switch on");
    expect(switchOf("t1").disabled).toBe(false);

    fireEvent.click(switchOf("s1"));
    await settle();
    expect(calls("set_privacy_toggle")).toEqual([
      { id: "t1", harden: true },
      { id: "s1", harden: false },
    ]);
    expect(calls("create_restore_point")).toEqual([]);
    expect(undoApi!.stack.map((e) => [e.label, e.detail])).toEqual([
      ["Privacy: Label t1", "hardened → revert"],
      ["Privacy: Label s1", "reverted → re-harden"],
    ]);
    await act(() => undoApi!.undoLast());
    expect(calls("set_privacy_toggle").at(-1)).toEqual({ id: "s1", harden: true });
    expect(switchOf("s1").className).toBe("toggle-switch on");
  });

  it("toasts a refusal unchanged, pushes no undo entry and shows the real state", async () => {
    const { calls } = mount(null, backend([toggle("m1", "Telemetry")], { m1: "Elevation cancelled (UAC declined)" }));
    await settle();
    fireEvent.click(switchOf("m1"));
    await answerConfirm("Skip");
    expect(toasts()).toEqual([["toast toast-error", "Elevation cancelled (UAC declined)"]]);
    expect(undoApi!.stack).toEqual([]);
    expect(calls("list_privacy_toggles")).toHaveLength(2);
    expect(switchOf("m1").className).toBe("toggle-switch");
  });

  it("bulk changes send only the toggles that differ, in order, and undo exactly those", async () => {
    const list = [toggle("a", "Search"), toggle("b", "Telemetry", true), toggle("c", "Telemetry")];
    const { calls } = mount(null, backend(list));
    await settle();
    fireEvent.click(button("Harden all"));
    await answerConfirm("Skip");
    expect(calls("set_privacy_toggle")).toEqual([
      { id: "a", harden: true },
      { id: "c", harden: true },
    ]);
    expect(toasts()).toEqual([["toast toast-success", "All hardened"]]);
    expect(undoApi!.stack.map((e) => e.label)).toEqual(["Privacy: Hardened 2 toggle(s)"]);

    // Everything is hardened now: nothing is sent, no entry, the same toast.
    fireEvent.click(button("Harden all"));
    await answerConfirm("Skip");
    expect(calls("set_privacy_toggle")).toHaveLength(2);
    expect(undoApi!.stack).toHaveLength(1);

    await act(() => undoApi!.undoLast());
    expect(calls("set_privacy_toggle").slice(2)).toEqual([
      { id: "a", harden: false },
      { id: "c", harden: false },
    ]);
    expect(switchOf("b").className).toBe("toggle-switch on");
    expect(switchOf("a").className).toBe("toggle-switch");
  });

  it("reverting all offers no restore point", async () => {
    const { calls } = mount(null, backend([toggle("a", "Search", true)]));
    await settle();
    fireEvent.click(button("Revert all"));
    await settle();
    expect(calls("set_privacy_toggle")).toEqual([{ id: "a", harden: false }]);
    expect(toasts()).toEqual([["toast toast-success", "All reverted"]]);
  });

  it("keeps an empty list and toasts when listing fails", async () => {
    mount(null, { is_elevated: async () => true, list_privacy_toggles: () => Promise.reject("no registry") });
    await settle();
    expect(sections()).toEqual([]);
    expect(toasts()).toEqual([["toast toast-error", "Failed: no registry"]]);
  });
});

describe("shredder", () => {
  it.each([
    ["0", "1", 1],
    ["12", "7", 7],
    ["5", "5", 5],
  ])("passes typed as %j show as %s, are said and sent as such, and the path clears after success", async (typed, shown, sent) => {
    const { calls } = mount("shredder", {
      "dialog:open": async () => "C:\\Users\\me\\secret.txt",
      shred_file: async () => ({ path: "C:\\Users\\me\\secret.txt", ok: true, message: "", bytes: 2048 }),
    });
    await settle();
    expect(button("🔥 Shred").disabled).toBe(true);
    fireEvent.click(button("📁 Pick…"));
    await settle();
    const field = screen.getByLabelText("File to shred") as HTMLInputElement;
    expect(field.value).toBe("C:\\Users\\me\\secret.txt");
    const passes = screen.getByRole("spinbutton") as HTMLInputElement;
    fireEvent.change(passes, { target: { value: typed } });
    expect(passes.value).toBe(shown);
    expect(document.querySelector(".tab-pane p")!.textContent).toContain(`(${shown}-pass: zeros → ones → random)`);

    fireEvent.click(button("🔥 Shred"));
    await answerConfirm("Shred");
    expect(calls("shred_file")).toEqual([{ path: "C:\\Users\\me\\secret.txt", passes: sent }]);
    expect(toasts()).toEqual([["toast toast-success", `Shredded 2.00 KB (${sent} pass)`]]);
    expect(field.value).toBe("");
  });

  it("an emptied passes field is the default of 3 and shows it again when left", async () => {
    mount("shredder", {});
    await settle();
    const passes = screen.getByRole("spinbutton") as HTMLInputElement;
    fireEvent.change(passes, { target: { value: "" } });
    expect(passes.value).toBe("");
    expect(document.querySelector(".tab-pane p")!.textContent).toContain("(3-pass: zeros → ones → random)");
    fireEvent.blur(passes);
    expect(passes.value).toBe("3");
  });
});
