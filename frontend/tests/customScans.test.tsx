import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi, type Mock } from "vitest";
import type { Manifest, ModuleMeta } from "../bridge/types";
import { ConfirmDialog } from "../components/confirm";
import { ToastStack } from "../components/toasts";
import { CustomScansPage } from "../screens/custom/CustomScansPage";
import { formatLastRunAgo } from "../screens/custom/lastRun";
import { draftToManifest, emptyModuleDraft } from "../screens/custom/moduleDraft";
import { planSave, type SaveRequest } from "../screens/custom/saveModule";
import { PREFS_EVENT } from "../state/preferences";
import { installFakeBridge } from "./fakeBridge";

const userModule = (id: string, name: string, fields: Partial<Manifest> = {}): Manifest => ({
  id,
  name,
  category: "Custom",
  icon: "🧹",
  description: "",
  safety: "review",
  engine: "json",
  builtin: false,
  scan: { paths: ["C:\\Temp"], include: ["**/*.tmp"], exclude: [], older_than_days: 0, min_size_bytes: 0 },
  ...fields,
});
const builtin = userModule("system-junk", "System Junk", { builtin: true });

type Answers = Record<string, (args: Record<string, unknown>) => Promise<unknown>>;

function show(modules: Manifest[], answers: Answers = {}) {
  const bridge = installFakeBridge((name, args) => {
    if (answers[name]) return answers[name]!(args);
    if (name === "list_module_meta") return Promise.resolve({});
    if (name === "save_user_module" || name === "delete_user_module") return Promise.resolve(null);
    return Promise.reject(`Command ${name} not found`);
  });
  const reload = vi.fn(async () => true);
  const view = render(
    <>
      <CustomScansPage modules={modules} reloadModuleList={reload} />
      <ToastStack />
      <ConfirmDialog />
    </>,
  );
  const calls = (cmd: string) =>
    (bridge.transport.invoke as Mock).mock.calls.filter(([n]) => n === cmd).map(([, a]) => a as Record<string, unknown>);
  return { bridge, view, calls, reload };
}

const settle = () => act(async () => {});
const button = (name: string | RegExp) => screen.getByRole("button", { name });
const click = async (name: string | RegExp) => {
  fireEvent.click(button(name));
  await settle();
};
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const toasts = () => [...document.querySelectorAll(".toast")].map((t) => t.querySelector(".toast-body")!.textContent);
const tileNames = () => [...document.querySelectorAll(".custom-tile .tile-name")].map((t) => t.textContent);
const prefs = (record: object) => localStorage.setItem("corvantix:prefs", JSON.stringify(record));

describe("planSave", () => {
  const base: SaveRequest = {
    mode: "update",
    builderMode: "json",
    draft: { ...emptyModuleDraft, name: "Old Logs", paths: "C:\\Logs" },
    rawText: "",
    editedId: "old-logs",
    powerShellAllowed: true,
  };
  const raw = (obj: object) => JSON.stringify(obj);
  it.each<[string, Partial<SaveRequest>, string]>([
    ["unparsable text", { rawText: "{ nope" }, "Invalid JSON: "],
    ["an array", { rawText: "[]" }, "Manifest must include id, name, engine."],
    ["a missing engine", { rawText: raw({ id: "a", name: "A" }) }, "Manifest must include id, name, engine."],
    ["an empty id", { rawText: raw({ id: "", name: "A", engine: "json" }) }, "Manifest must include id, name, engine."],
    [
      "PowerShell while switched off",
      { rawText: raw({ id: "a", name: "A", engine: "powershell" }), powerShellAllowed: false },
      "PowerShell engine is disabled. Enable it under Settings → Advanced → Allow PowerShell modules before saving.",
    ],
    ["save-as of a symbol-only name", { mode: "save-as", rawText: raw({ id: "a", name: "?!", engine: "json" }) }, "Name must contain at least one letter or digit to derive an id."],
    [
      "save-as with the unchanged name",
      { mode: "save-as", rawText: raw({ id: "x", name: "Old Logs", engine: "json" }) },
      "Change the name first - 'Save as new' would overwrite the original at the same id.",
    ],
  ])("raw mode refuses %s inline", (_, fields, message) => {
    const plan = planSave({ ...base, ...fields });
    expect(plan.ok).toBe(false);
    if (!plan.ok) {
      expect(plan.inline).toBe(true);
      expect(plan.message.startsWith(message)).toBe(true);
    }
  });

  it.each<[string, Partial<SaveRequest>, string]>([
    ["an invalid draft", { draft: { ...base.draft, paths: "" } }, "At least one path is required"],
    [
      "PowerShell while switched off",
      { draft: { ...base.draft, engineType: "powershell", psScript: "x", actions: [{ id: "a", label: "A", description: "", defaultClean: "off" }] }, powerShellAllowed: false },
      "PowerShell modules are disabled. Enable them under Settings → Advanced.",
    ],
    ["save-as with the unchanged name", { mode: "save-as" }, "Change the name first - 'Save as new' would overwrite the original."],
  ])("form mode refuses %s with a toast", (_, fields, message) => {
    expect(planSave({ ...base, builderMode: "form", ...fields })).toEqual({ ok: false, inline: false, message });
  });

  it("sends the raw object's own id on update and the derived id on save-as, compactly", () => {
    const text = JSON.stringify({ id: "other", name: "Fresh Name", engine: "json" }, null, 2);
    expect(planSave({ ...base, rawText: text })).toEqual({
      ok: true,
      manifestJson: '{"id":"other","name":"Fresh Name","engine":"json"}',
      id: "other",
      newId: null,
    });
    const asNew = planSave({ ...base, mode: "save-as", rawText: text });
    expect(asNew).toMatchObject({ ok: true, id: "fresh-name", newId: "fresh-name" });
    // An update from the form keeps the edited id whatever the name has become.
    const renamed = planSave({ ...base, builderMode: "form", draft: { ...base.draft, name: "Renamed" } });
    expect(renamed).toMatchObject({ ok: true, id: "old-logs" });
  });
});

describe("formatLastRunAgo", () => {
  const now = Date.parse("2026-03-15T12:00:00Z");
  const ago = (ms: number) => new Date(now - ms).toISOString();
  it.each<[string | null, string | null]>([
    [null, null],
    ["", null],
    ["not a time", null],
    [ago(0), "1s ago"],
    [ago(-5_000), "1s ago"],
    [ago(59_000), "59s ago"],
    [ago(60_000), "1m ago"],
    [ago(3_599_000), "59m ago"],
    [ago(3_600_000), "1h ago"],
    [ago(86_400_000), "1d ago"],
    [ago(29 * 86_400_000), "29d ago"],
    [ago(30 * 86_400_000), "1mo ago"],
    [ago(360 * 86_400_000), "1y ago"],
  ])("%s gives %s", (value, text) => {
    expect(formatLastRunAgo(value, now)).toBe(text);
  });
});

describe("CustomScansPage grid", () => {
  it.each<[string, () => Promise<unknown>, string[]]>([
    ["opens", async () => "C:\\Users\\me\\AppData\\Local\\Corvantix\\modules", ["Modules folder: C:\\Users\\me\\AppData\\Local\\Corvantix\\modules"]],
    ["cannot open", async () => Promise.reject("explorer.exe not found"), ["Open folder failed: explorer.exe not found"]],
  ])("Open folder that %s says so", async (_label, answer, shown) => {
    show([builtin], { open_modules_folder: answer });
    await settle();
    await click("📁 Open folder");
    expect(toasts()).toEqual(shown);
  });

  it("shows the create tile and six examples while no user module exists, never a built-in module", async () => {
    show([builtin]);
    await settle();
    expect(tileNames()).toEqual([
      "Node.js node_modules",
      "Stale Run keys",
      "Duplicate big files",
      "Secrets in source trees",
      "PowerShell: top startup apps",
      "PowerShell: rotate logs (multi-action)",
    ]);
    expect(screen.getByText("Create new module")).toBeTruthy();
  });

  it("shows one user module without examples, with its last run from the meta map", async () => {
    const meta: Record<string, ModuleMeta> = {
      mine: { lastRunAt: new Date(Date.now() - 120_000).toISOString(), lastItems: 3, lastBytes: 2048, lastDurationMs: 5 },
    };
    show([builtin, userModule("mine", "Mine", { icon: "", description: "" })], { list_module_meta: () => Promise.resolve(meta) });
    await settle();
    expect(tileNames()).toEqual(["Mine"]);
    const tile = document.querySelector('[data-module-id="mine"]')!;
    expect(tile.querySelector(".tile-icon")!.textContent).toBe("📁");
    expect(tile.querySelector(".badge")!.className).toBe("badge review");
    expect(tile.querySelector(".tile-desc")!.textContent).toBe("No description.");
    expect(tile.querySelector(".tile-last-run")!.textContent).toBe("Last run: 2m ago · 3 items · 2.00 KB");
    expect(tile.querySelector(".tile-last-run")!.getAttribute("title")).toBe(meta.mine!.lastRunAt);
  });

  it("reloads the meta map when a scan completes", async () => {
    const { bridge, calls } = show([userModule("mine", "Mine")]);
    await settle();
    expect(calls("list_module_meta")).toHaveLength(1);
    await act(async () => bridge.emit("scan://progress", { moduleId: "x", phase: "scanning" }));
    await act(async () => bridge.emit("scan://progress", { moduleId: "x", phase: "completed" }));
    expect(calls("list_module_meta")).toHaveLength(2);
  });

  it("dims PowerShell tiles while the switch is off and follows a change of the preferences", async () => {
    prefs({ allowPowerShellModules: false });
    show([userModule("ps", "PS", { engine: "powershell" }), userModule("files", "Files")]);
    await settle();
    const ps = () => document.querySelector<HTMLElement>('[data-module-id="ps"]')!;
    expect(ps().style.opacity).toBe("0.65");
    expect(ps().textContent).toContain("· PowerShell");
    expect(ps().textContent).toContain("⚠ PowerShell modules are disabled in Settings.");
    expect(document.querySelector<HTMLElement>('[data-module-id="files"]')!.style.opacity).toBe("");
    prefs({ allowPowerShellModules: true });
    await act(async () => void window.dispatchEvent(new Event(PREFS_EVENT)));
    expect(ps().style.opacity).toBe("");
    expect(ps().textContent).not.toContain("⚠");
  });

  it("deletes a module only after its question; a failed delete is toasted and reloads nothing", async () => {
    const { calls, reload } = show([userModule("mine", "Mine")], {
      delete_user_module: () => Promise.reject("folder is locked"),
    });
    await settle();
    await click("Delete");
    expect(screen.getByText('Delete custom module "Mine"? You can re-import the manifest later.')).toBeTruthy();
    await click(/^Cancel$/);
    expect(calls("delete_user_module")).toHaveLength(0);
    await click("Delete");
    fireEvent.click(document.querySelectorAll<HTMLButtonElement>(".confirm-actions button")[1]!);
    await settle();
    expect(calls("delete_user_module")).toEqual([{ moduleId: "mine" }]);
    expect(toasts()).toContain("Delete failed: folder is locked");
    expect(reload).not.toHaveBeenCalled();
  });
});

describe("CustomScansPage builder", () => {
  it("keeps the fields of each engine kind while switching kinds", async () => {
    show([]);
    await settle();
    await click(/Create new module/);
    type("Paths (one per line - supports %ENV%)", "C:\\Files");
    await click(/Registry/);
    type("Key path", "Software\\Vendor");
    await click(/Files/);
    expect((screen.getByLabelText("Paths (one per line - supports %ENV%)") as HTMLTextAreaElement).value).toBe("C:\\Files");
    await click(/Registry/);
    expect((screen.getByLabelText("Key path") as HTMLInputElement).value).toBe("Software\\Vendor");
    expect(button(/Registry/).className).toContain("example-tile-active");
  });

  it("rebuilds the raw text from the form on every switch, dropping raw edits, and clears the error on typing", async () => {
    const { calls } = show([]);
    await settle();
    await click(/Create new module/);
    type("Name", "Old Logs");
    await click("Raw JSON");
    const rawArea = () => screen.getByLabelText("Manifest JSON") as HTMLTextAreaElement;
    const built = rawArea().value;
    expect(JSON.parse(built)).toEqual(draftToManifest({ ...emptyModuleDraft, name: "Old Logs" }));
    fireEvent.change(rawArea(), { target: { value: "{ broken" } });
    await click("Save module");
    expect(screen.getByRole("alert").textContent).toMatch(/^Invalid JSON: /);
    expect(calls("save_user_module")).toHaveLength(0);
    fireEvent.change(rawArea(), { target: { value: "{ broken!" } });
    expect(screen.queryByRole("alert")).toBeNull();
    await click("Form");
    await click("Raw JSON");
    expect(rawArea().value).toBe(built);
  });

  it("asks before a new module replaces another user module with the same id, then saves", async () => {
    const { calls, reload } = show([userModule("old-logs", "Old logs")]);
    await settle();
    await click(/Create new module/);
    type("Name", "Old Logs");
    type("Paths (one per line - supports %ENV%)", "C:\\Logs");
    await click("Save module");
    expect(screen.getByText("Replace custom module?")).toBeTruthy();
    await click(/^Cancel$/);
    expect(calls("save_user_module")).toHaveLength(0);
    expect(document.getElementById("custom-builder")).not.toBeNull();
    await click("Save module");
    await click(/^Replace$/);
    expect(calls("save_user_module")).toHaveLength(1);
    expect(JSON.parse(calls("save_user_module")[0]!.manifestJson as string)).toMatchObject({ id: "old-logs", scan: { paths: ["C:\\Logs"] } });
    expect(toasts()).toContain("Saved module");
    expect(reload).toHaveBeenCalledTimes(1);
    expect(document.getElementById("custom-builder")).toBeNull();
  });

  it("updates an edited module under its id, and a save-as under a new one with its second toast", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { calls } = show([userModule("mine", "Mine")]);
    await settle();
    await click("Edit");
    expect(screen.getByText("Edit Mine")).toBeTruthy();
    await click("Save as new");
    expect(toasts()).toContain("Change the name first - 'Save as new' would overwrite the original.");
    type("Name", "Mine Two");
    await click("Update module");
    expect(JSON.parse(calls("save_user_module")[0]!.manifestJson as string).id).toBe("mine");
    expect(toasts()).toContain("Updated module");
    await click("Edit");
    type("Name", "Mine Copy");
    await click("Save as new");
    expect(JSON.parse(calls("save_user_module")[1]!.manifestJson as string).id).toBe("mine-copy");
    await act(async () => void vi.advanceTimersByTime(60));
    expect(toasts()).toEqual(expect.arrayContaining(["Saved as new module", "New module id: mine-copy"]));
  });

  it("keeps the builder open after a failed save", async () => {
    const { reload } = show([], { save_user_module: () => Promise.reject("'system-junk' clashes with a built-in module id. Choose a different name.") });
    await settle();
    await click(/Create new module/);
    type("Name", "System Junk");
    type("Paths (one per line - supports %ENV%)", "C:\\x");
    await click("Save module");
    expect(toasts()).toContain("Save failed: 'system-junk' clashes with a built-in module id. Choose a different name.");
    expect(document.getElementById("custom-builder")).not.toBeNull();
    expect(button("Save module").hasAttribute("disabled")).toBe(false);
    expect(reload).not.toHaveBeenCalled();
  });

  it("resets to the defaults but keeps the engine kind; a preset fills the form", async () => {
    show([]);
    await settle();
    await click(/Stale Run keys/);
    expect((screen.getByLabelText("Key path") as HTMLInputElement).value).toBe("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    await click("Reset");
    expect((screen.getByLabelText("Key path") as HTMLInputElement).value).toBe("");
    expect((screen.getByLabelText("Name") as HTMLInputElement).value).toBe("");
    expect(button(/Registry/).className).toContain("example-tile-active");
  });

  it("appends a picked folder as a new line and adds an action row run / Run / all", async () => {
    let picked = "C:\\First";
    const { calls } = show([], { "dialog:open": () => Promise.resolve(picked) });
    await settle();
    await click(/Create new module/);
    await click("+ Add folder…");
    picked = "D:\\Second";
    await click("+ Add folder…");
    expect((screen.getByLabelText("Paths (one per line - supports %ENV%)") as HTMLTextAreaElement).value).toBe("C:\\First\nD:\\Second");
    expect(calls("dialog:open")[0]).toEqual({ options: { directory: true, multiple: false } });
    await click("➕ Add action");
    expect((screen.getByLabelText("Action id") as HTMLInputElement).value).toBe("run");
    expect((screen.getByLabelText("Action label") as HTMLInputElement).value).toBe("Run");
    expect(screen.getByText("Clean all items")).toBeTruthy();
  });
});

