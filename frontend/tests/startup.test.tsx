import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, type Mock } from "vitest";
import { pageDataCache } from "../bridge/pageDataCache";
import { ConfirmDialog } from "../components/confirm";
import { ToastStack } from "../components/toasts";
import { UndoProvider, useUndo, type UndoApi } from "../components/undo";
import { BROKEN_CACHE_KEY } from "../screens/startup/BrokenLoginItemsTab";
import { StartupPage } from "../screens/startup/StartupPage";
import { STARTUP_CACHE_KEY } from "../screens/startup/StartupEntriesTab";
import {
  brokenSectionSubtitle,
  clickHeadCheckbox,
  headCheckbox,
  keepListedSelection,
  removalToast,
  startupActionTitle,
  startupFilterLabels,
  toggleSelected,
  visibleStartupGroups,
  type BrokenLoginItem,
  type StartupEntry,
} from "../screens/startup/startupRules";
import { installFakeBridge } from "./fakeBridge";

type Answer = (args: Record<string, unknown>) => Promise<unknown>;

const entry = (id: string, name: string, more: Partial<StartupEntry> = {}): StartupEntry => ({
  id,
  name,
  source: "Registry",
  sourceDetail: "HKCU Run",
  enabled: true,
  risk: "low",
  ...more,
});

const broken = (id: string, removable = true): BrokenLoginItem => ({
  id,
  name: `Name ${id}`,
  source: "Registry",
  sourceDetail: "HKCU Run",
  command: `C:\\gone\\${id}.exe`,
  resolvedTarget: `C:\\gone\\${id}.exe`,
  reason: `file does not exist: C:\\gone\\${id}.exe`,
  icon: "🪟",
  removable,
});

describe("startup rules", () => {
  const list = [
    entry("reg::a", "Zoom", { source: "Startup Folder", command: "C:\\zoom.exe" }),
    entry("svc::b", "Audio", { source: "Service", risk: "high", publisher: "Microsoft" }),
    entry("reg::c", "Backup", { enabled: false, command: "C:\\tools\\backup.exe" }),
    entry("task::d", "Updater", { source: "Scheduled Task" }),
  ];

  it("counts system items in every filter but shows them only with the switch on", () => {
    expect(startupFilterLabels(list)).toEqual({ all: "All (4)", enabled: "Enabled (3)", disabled: "Disabled (1)" });
    const shown = (search: string, filter: "all" | "enabled" | "disabled", system: boolean) =>
      visibleStartupGroups(list, search, filter, system).map((g) => [g.source, g.entries.map((e) => e.id)]);
    expect(shown("", "all", false)).toEqual([
      ["Registry", ["reg::c"]],
      ["Scheduled Task", ["task::d"]],
      ["Startup Folder", ["reg::a"]],
    ]);
    expect(shown("audio", "all", false)).toEqual([]);
    expect(shown(" MICROSOFT ", "all", true)).toEqual([["Service", ["svc::b"]]]);
    expect(shown("tools\\", "all", false)).toEqual([["Registry", ["reg::c"]]]);
    expect(shown("", "disabled", true)).toEqual([["Registry", ["reg::c"]]]);
    expect(shown("", "enabled", true).flatMap(([, ids]) => ids)).toEqual(["task::d", "svc::b", "reg::a"]);
  });

  it.each([
    ["reg::HKCU::Run::Foo", true, "Enable registry value: HKCU Run\\Foo"],
    ["reg::HKCU::Run::Foo", false, "Disable registry value: HKCU Run\\Foo"],
    ["file::C:\\x\\Foo.lnk", true, "Enable startup shortcut: Foo\n(restored to startup folder)"],
    ["file::C:\\x\\Foo.lnk", false, "Disable startup shortcut: Foo\n(moved out of startup folder)"],
    ["task::\\Foo", false, "Disable scheduled task: Foo"],
    ["svc::Foo", false, "Set service Foo to Manual (was Automatic)"],
    ["svc::Foo", true, "Restore service Foo to original auto-start mode"],
    ["other", true, "Enable Foo"],
  ])("the confirmation title of %s (enable %s)", (id, enable, title) => {
    expect(startupActionTitle(entry(id, "Foo"), enable)).toBe(title);
  });

  it("selects only removable items and keeps only listed ids", () => {
    const items = [broken("a", false), broken("b"), broken("c", false)];
    expect(brokenSectionSubtitle(items)).toBe("1 of 3 can be removed (HKLM entries are read-only here)");
    expect(brokenSectionSubtitle([broken("b")])).toBe("1 can be removed");
    expect(toggleSelected([], items[0]!)).toEqual([]);
    expect(toggleSelected([], items[1]!)).toEqual(["b"]);
    expect(toggleSelected(["b"], items[1]!)).toEqual([]);
    expect(headCheckbox([], items)).toEqual({ checked: false, disabled: false });
    expect(clickHeadCheckbox([], items)).toEqual(["b"]);
    expect(headCheckbox(["b"], items)).toEqual({ checked: true, disabled: false });
    expect(clickHeadCheckbox(["b"], items)).toEqual([]);
    expect(headCheckbox([], [broken("a", false)])).toEqual({ checked: false, disabled: true });
    expect(keepListedSelection(["c", "x", "b"], items)).toEqual(["c", "b"]);
  });

  it.each([
    [{ removed: [{ id: "a" }], failed: [] }, "Removed 1 login item.", false],
    [{ removed: [{ id: "a" }, { id: "b" }], failed: [] }, "Removed 2 login items.", false],
    [{ removed: [], failed: [{ id: "a", error: "refused: protected" }, { id: "b", error: "x" }] }, "Removed 0, 2 failed: refused: protected", true],
    [{ removed: [{ id: "a" }], failed: [{ id: "b", error: null }] }, "Removed 1, 1 failed: see Activity log for details", true],
  ])("removal toast %#", (report, text, error) => {
    expect(removalToast(report)).toEqual({ text, error });
  });
});

let undoApi: UndoApi | null = null;
function UndoProbe() {
  undoApi = useUndo();
  return null;
}

function mount(tab: string | null, answers: Record<string, Answer>) {
  const bridge = installFakeBridge((name, args) =>
    answers[name] ? answers[name]!(args) : Promise.reject(`Command ${name} not found`),
  );
  render(
    <UndoProvider>
      <StartupPage tab={tab} />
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
const toasts = () => [...document.querySelectorAll(".toast")].map((t) => t.querySelector(".toast-body")!.textContent);
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const toggleOf = (name: string) => screen.getByRole("switch", { name }) as HTMLButtonElement;
const confirmText = () => [document.querySelector(".confirm-title")?.textContent, document.querySelector(".confirm-message")?.textContent];

async function answer(label: string) {
  await settle();
  fireEvent.click(button(label));
  await settle();
}

beforeEach(() => {
  pageDataCache.setData(STARTUP_CACHE_KEY, null);
  pageDataCache.setData(BROKEN_CACHE_KEY, null);
});

afterEach(() => {
  undoApi = null;
  localStorage.clear();
});

describe("StartupPage", () => {
  it("disables after the confirmation, toasts, and an undo the back-end refuses leaves the row", async () => {
    const { calls } = mount("active", {
      list_startup_entries: async () => [entry("reg::x", "Tray"), entry("svc::s", "Core", { risk: "high", source: "Service" })],
      set_startup_entry_enabled: async (args) =>
        args.enabled === false
          ? { id: args.id, ok: true, enabled: false, message: "Disabled Tray" }
          : { id: args.id, ok: false, enabled: false, message: "key is locked" },
      app_icon_for: async () => null,
    });
    await settle();
    fireEvent.click(toggleOf("Disable Tray"));
    await settle();
    expect(confirmText()).toEqual(["Disable registry value: HKCU Run\\Tray", "Disable this startup entry?"]);
    await answer("Disable");
    expect(calls("set_startup_entry_enabled")).toEqual([{ id: "reg::x", enabled: false }]);
    expect(toasts()).toContain("Disabled Tray");
    expect(toggleOf("Enable Tray").getAttribute("aria-checked")).toBe("false");
    expect(undoApi!.stack.map((e) => e.label)).toEqual(["Startup: Disabled Tray"]);
    expect(undoApi!.stack[0]!.id).toMatch(/^startup-reg::x-\d+$/);

    await act(async () => {
      await undoApi!.undoLast();
    });
    expect(toasts()).toContain("Undo failed: key is locked");
    expect(toggleOf("Enable Tray").getAttribute("aria-checked")).toBe("false");

    fireEvent.click(screen.getByRole("checkbox"));
    await settle();
    fireEvent.click(toggleOf("Disable Core"));
    await settle();
    expect(confirmText()[1]).toBe(
      "⚠️ This is a HIGH-RISK item (often a Windows system component). Disabling it may break system functionality.",
    );
    await answer("Cancel");
    expect(calls("set_startup_entry_enabled")).toHaveLength(2);
  });

  it("a refused toggle toasts the message and keeps the shown state", async () => {
    mount("active", {
      list_startup_entries: async () => [entry("reg::x", "Tray")],
      set_startup_entry_enabled: async (args) => ({ id: args.id, ok: false, enabled: true, message: "access denied" }),
      app_icon_for: async () => null,
    });
    await settle();
    fireEvent.click(toggleOf("Disable Tray"));
    await answer("Disable");
    expect(toasts()).toContain("Failed: access denied");
    expect(toggleOf("Disable Tray").getAttribute("aria-checked")).toBe("true");
    expect(undoApi!.stack).toEqual([]);
  });

  it("removes the selected broken items after the confirmation and rescans", async () => {
    let listed = [broken("a"), broken("m", false), broken("b")];
    const { calls } = mount("broken", {
      broken_login_items_list: async () => listed,
      broken_login_items_remove: async (args) => {
        listed = [broken("m", false)];
        return { removed: (args.ids as string[]).map((id) => ({ id, ok: true, error: null, note: null })), failed: [] };
      },
    });
    await settle();
    expect(screen.getByText("2 of 3 can be removed (HKLM entries are read-only here)")).toBeTruthy();
    expect((screen.getByLabelText("Select Name m for removal") as HTMLInputElement).disabled).toBe(true);
    fireEvent.click(screen.getByLabelText("Select Name b for removal"));
    fireEvent.click(screen.getByLabelText("Select Name a for removal"));
    await settle();
    fireEvent.click(button("Remove 2 selected"));
    await settle();
    expect(confirmText()).toEqual([
      "Remove 2 broken login items?",
      "Registry entries are backed up to a .reg file before deletion. Startup-folder shortcuts go to the Recycle Bin. HKLM entries are not affected.",
    ]);
    await answer("Remove");
    expect(calls("broken_login_items_remove")).toEqual([{ ids: ["b", "a"] }]);
    expect(toasts()).toContain("Removed 2 login items.");
    expect(calls("broken_login_items_list")).toHaveLength(2);
    expect(screen.queryByRole("button", { name: /^Remove \d+ selected$/ })).toBeNull();
    expect(screen.getByText("0 of 1 can be removed (HKLM entries are read-only here)")).toBeTruthy();
  });

  it("shows the details of an item and reveals its target", async () => {
    const { calls } = mount("broken", {
      broken_login_items_list: async () => [broken("a")],
      reveal_path: async () => Promise.reject("path outside allowed roots"),
    });
    await settle();
    fireEvent.click(button("Show details"));
    await settle();
    expect(screen.getByText("Raw command")).toBeTruthy();
    fireEvent.click(button("Reveal in Explorer →"));
    await settle();
    expect(calls("reveal_path")).toEqual([{ path: "C:\\gone\\a.exe" }]);
    expect(toasts()).toContain("Couldn't open Explorer: path outside allowed roots");
  });
});
