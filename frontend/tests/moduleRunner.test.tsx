import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { DeleteRequest, DeleteResult, Manifest, ScanResult } from "../bridge/types";
import { ConfirmDialog } from "../components/confirm";
import { ToastStack } from "../components/toasts";
import { ModuleRunner } from "../screens/runner/ModuleRunner";
import { ScanRegistry } from "../state/scanRegistry";
import { installFakeBridge } from "./fakeBridge";
import { deferred, scanItem, scanResult } from "./scanFixtures";

const junk: Manifest = {
  id: "system-junk",
  name: "System Junk",
  category: "System",
  icon: "🧹",
  description: "Temp and logs.",
  safety: "safe",
  engine: "json",
  builtin: true,
};

type DeleteAnswer = (items: DeleteRequest[]) => Promise<DeleteResult[]>;

/** A runner over a registry whose scans the test answers one by one. */
function setup(options: { deleteItems?: DeleteAnswer; module?: Manifest | null; embedded?: boolean } = {}) {
  const scans: Array<ReturnType<typeof deferred<ScanResult>>> = [];
  const cancelScan = vi.fn(() => Promise.resolve(true));
  const registry = new ScanRegistry({
    runScan: vi.fn(() => {
      const d = deferred<ScanResult>();
      scans.push(d);
      return d.promise;
    }),
    cancelScan,
  });
  const deleteItems = vi.fn(
    options.deleteItems ??
      ((items: DeleteRequest[]) => Promise.resolve(items.map((i) => ({ path: i.path, ok: true, error: null, bytes: 10 })))),
  );
  const bridge = installFakeBridge((name, args) =>
    name === "delete_items" ? deleteItems(args.items as DeleteRequest[]) : Promise.resolve(null),
  );
  const module = options.module === undefined ? junk : options.module;
  const view = render(
    <>
      <ModuleRunner module={module} title="System Junk" embedded={options.embedded} registry={registry} />
      <ToastStack />
      <ConfirmDialog />
    </>,
  );
  const answer = async (result: ScanResult) => {
    await act(async () => scans[scans.length - 1]!.resolve(result));
  };
  return { registry, scans, cancelScan, deleteItems, bridge, view, answer };
}

const settle = () => act(async () => {});
const button = (name: string | RegExp) => screen.getByRole("button", { name });
const toasts = () => [...document.querySelectorAll(".toast")].map((t) => [t.className.replace("toast toast-", ""), t.querySelector(".toast-body")!.textContent]);
const groupRows = () => [...document.querySelectorAll(".group")].map((g) => g.querySelector(".group-toggle")!.textContent);

async function confirmDialog(expectTitle: string) {
  expect(document.querySelector(".confirm-title")!.textContent).toBe(expectTitle);
  const message = document.querySelector(".confirm-message")!.textContent;
  await act(async () => fireEvent.click(document.querySelector(".confirm-actions .btn.danger")!));
  return message;
}

describe("ModuleRunner control", () => {
  it("scans, shows Cancel beside a disabled spinner while scanning, then offers a rescan", async () => {
    const { registry, answer } = setup();
    expect(button("▶ Scan").getAttribute("title")).toBe("Ctrl+Enter");
    act(() => fireEvent.click(button("▶ Scan")));
    expect(registry.get("system-junk").scanning).toBe(true);
    expect(button("Cancel").className).toBe("btn ghost");
    expect(button("Scanning…")).toHaveProperty("disabled", true);
    expect(document.querySelector(".scan-control .btn-spinner")).not.toBeNull();
    await answer(scanResult([scanItem("C:\\t\\a")]));
    expect(button("↻ Rescan")).toBeTruthy();
  });

  it("cancels with a toast; the late answer changes nothing", async () => {
    const { registry, cancelScan, answer } = setup();
    act(() => fireEvent.click(button("▶ Scan")));
    act(() => fireEvent.click(button("Cancel")));
    expect(cancelScan).toHaveBeenCalledWith("system-junk");
    expect(toasts()).toEqual([["success", "System Junk scan cancelled"]]);
    await answer(scanResult([scanItem("C:\\t\\late")]));
    expect(registry.get("system-junk").result).toBeNull();
    expect(document.querySelector(".results")).toBeNull();
    expect(button("▶ Scan")).toBeTruthy();
    expect(toasts()).toHaveLength(1);
  });

  it("toasts a failed scan, but not the late failure of a cancelled one", async () => {
    const { scans } = setup();
    act(() => fireEvent.click(button("▶ Scan")));
    await act(async () => scans[0]!.reject("Module not found: system-junk"));
    expect(toasts()).toEqual([["error", "Scan failed: Module not found: system-junk"]]);
    act(() => fireEvent.click(button("▶ Scan")));
    act(() => fireEvent.click(button("Cancel")));
    await act(async () => scans[1]!.reject(new Error("scan task: stopped")));
    expect(toasts().map(([, text]) => text)).toEqual([
      "Scan failed: Module not found: system-junk",
      "System Junk scan cancelled",
    ]);
  });

  it.each([
    ["anywhere in the window", () => document.body, true],
    ["on a checkbox", () => document.querySelector<HTMLInputElement>("#box")!, true],
    ["in a text field", () => document.querySelector<HTMLInputElement>("#field")!, false],
    ["in a text area", () => document.querySelector<HTMLTextAreaElement>("#area")!, false],
  ])("Ctrl+Enter %s: scans %s", (_label, target, scans) => {
    const { registry } = setup();
    document.body.insertAdjacentHTML("beforeend", '<input id="field"><textarea id="area"></textarea><input id="box" type="checkbox">');
    const el = target();
    el.focus();
    const event = new KeyboardEvent("keydown", { key: "Enter", ctrlKey: true, bubbles: true, cancelable: true });
    act(() => {
      el.dispatchEvent(event);
    });
    expect(registry.get("system-junk").scanning).toBe(scans);
    expect(event.defaultPrevented).toBe(scans);
    for (const id of ["field", "area", "box"]) document.getElementById(id)!.remove();
  });

  it("Cmd+Enter cancels a running scan", () => {
    const { registry } = setup();
    act(() => fireEvent.keyDown(window, { key: "Enter", metaKey: true }));
    expect(registry.get("system-junk").scanning).toBe(true);
    act(() => fireEvent.keyDown(window, { key: "Enter", metaKey: true }));
    expect(registry.get("system-junk")).toMatchObject({ scanning: false, cancelled: true });
  });

  it("shows Module not found with a disabled Scan, and ignores the shortcut", () => {
    const { registry } = setup({ module: null });
    expect(document.querySelector(".empty-state")!.textContent).toBe(
      "📭Module not foundThis module isn't loaded. Refresh modules from Settings.",
    );
    expect(button("▶ Scan")).toHaveProperty("disabled", true);
    act(() => fireEvent.keyDown(window, { key: "Enter", ctrlKey: true }));
    expect(registry.entries()).toEqual([]);
  });

  it("puts the control in the toolbar row when embedded, in the page header otherwise", () => {
    const { view } = setup({ embedded: true });
    expect(document.querySelector(".single-scan-toolbar > .btn.primary")).not.toBeNull();
    expect(document.querySelector(".page-header")).toBeNull();
    view.unmount();
    setup();
    expect(document.querySelector(".page-actions > .btn.primary")).not.toBeNull();
    expect(document.querySelector(".page-title")!.textContent).toBe("🧹System Junk");
    expect(document.querySelector(".page-subtitle")!.textContent).toBe("Temp and logs.");
  });
});

describe("progress panel", () => {
  it("follows this module's payloads only, while it scans", async () => {
    const { bridge, answer } = setup();
    expect(bridge.listenerCount("scan://progress")).toBe(0);
    act(() => fireEvent.click(button("▶ Scan")));
    await settle();
    const panel = () => document.querySelector(".scan-progress");
    expect(panel()!.getAttribute("role")).toBe("status");
    expect(panel()!.getAttribute("aria-live")).toBe("polite");
    const texts = () => [
      panel()!.querySelector(".scan-progress-label")!.textContent,
      panel()!.querySelector(".scan-progress-counter")!.textContent,
      panel()!.querySelector(".scan-progress-path")!.textContent,
    ];
    expect(texts()).toEqual(["Scanning System Junk", "Preparing…", "Starting walk…"]);

    const long = `C:\\Users\\me\\AppData\\Local\\Temp\\${"x".repeat(60)}\\file.tmp`;
    act(() =>
      bridge.emit("scan://progress", { moduleId: "system-junk", moduleName: "System Junk", phase: "scanning", items: 12345, bytes: 1_048_576, durationMs: 400, currentPath: long }),
    );
    expect(texts()).toEqual(["Scanning System Junk", "1.00 MB · 12,345 items found", `${long.slice(0, 39)}…${long.slice(-40)}`]);
    expect(panel()!.querySelector(".scan-progress-path")!.getAttribute("title")).toBe(long);

    act(() => bridge.emit("scan://progress", { moduleId: "app-caches", moduleName: "App", phase: "scanning", items: 1, bytes: 1, durationMs: 1, currentPath: "D:\\x" }));
    expect(texts()[1]).toBe("1.00 MB · 12,345 items found");

    // No path after the start: one blank keeps the line.
    act(() => bridge.emit("scan://progress", { moduleId: "system-junk", moduleName: "System Junk", phase: "completed", items: 1, bytes: 10, durationMs: 900 }));
    expect(texts()).toEqual(["Scanning System Junk", "10 B · 1 item found", " "]);

    await answer(scanResult([scanItem("a")]));
    expect(panel()).toBeNull();
    expect(bridge.listenerCount("scan://progress")).toBe(0);
  });
});

describe("last-scan pill", () => {
  it("shows the figures of the result and the change since the cleaned result", async () => {
    const { answer } = setup();
    act(() => fireEvent.click(button("▶ Scan")));
    await answer(scanResult([scanItem("a", { size: 1000 }), scanItem("b", { size: 2000 })]));
    const pill = () => document.querySelector(".last-scan-pill");
    expect(pill()!.textContent).toBe("Last scanned just now · 2 items · 2.93 KB");
    expect(pill()!.querySelector(".delta-pill")).toBeNull();

    await act(async () => fireEvent.click(button(/^Clean 2/)));
    await confirmDialog("Clean 2 items?");
    // The view is gone after the clean; the pill falls back to the history entry.
    expect(document.querySelector(".results")).toBeNull();
    expect(pill()!.textContent).toBe("Last scanned just now · 2 items · 2.93 KB");

    act(() => fireEvent.click(button("▶ Scan")));
    await answer(scanResult([scanItem("c", { size: 500 })]));
    const delta = pill()!.querySelector(".delta-pill")!;
    expect(delta.className).toBe("delta-pill delta-down");
    expect(delta.textContent).toBe("-1 items · -2.44 KB since last");
  });
});

describe("results view", () => {
  const mixed = () =>
    scanResult([
      scanItem("C:\\Temp\\a.tmp", { group: "Temp Files", group_icon: "🧊", size: 3000 }),
      scanItem("C:\\Logs\\x.log", { group: "Logs", size: 9000 }),
      scanItem("C:\\Temp\\b.tmp", { group: "Temp Files", size: 4000 }),
    ]);

  it("selects everything, folds every group and lists groups largest first", async () => {
    const { answer } = setup();
    act(() => fireEvent.click(button("▶ Scan")));
    await answer(mixed());
    expect(document.querySelector(".results-title")!.textContent).toBe("System Junk· 2 groups · 3 items · 15.6 KB");
    expect(groupRows()).toEqual(["▶📁Logs1 item8.79 KB", "▶🧊Temp Files2 items6.84 KB"]);
    expect(document.querySelectorAll(".result-row")).toHaveLength(0);
    expect(button("Clean 3 (15.6 KB)")).toBeTruthy();
    expect(button("Deselect all")).toBeTruthy();
    const bars = [...document.querySelectorAll<HTMLElement>(".group-bar-fill")].map((b) => b.style.width);
    expect(bars.map((w) => Math.round(parseFloat(w)))).toEqual([56, 44]);
  });

  it("marks a partly chosen group indeterminate and ticks it whole on a click", async () => {
    const { answer } = setup();
    act(() => fireEvent.click(button("▶ Scan")));
    await answer(mixed());
    act(() => fireEvent.click(screen.getByRole("button", { name: /Temp Files/ })));
    expect(document.querySelector(".group.open")).not.toBeNull();
    expect(document.querySelector(".group-chevron.open")).not.toBeNull();
    act(() => fireEvent.click(screen.getByRole("checkbox", { name: "Select C:\\Temp\\a.tmp" })));
    const box = screen.getByRole<HTMLInputElement>("checkbox", { name: "Select Temp Files" });
    expect([box.checked, box.indeterminate]).toEqual([false, true]);
    expect(button("Clean 2 (12.7 KB)")).toBeTruthy();
    expect(button("Select all")).toBeTruthy();
    act(() => fireEvent.click(box));
    expect([box.checked, box.indeterminate]).toEqual([true, false]);
    act(() => fireEvent.click(box));
    expect(button("Clean 1 (8.79 KB)")).toBeTruthy();
    act(() => fireEvent.click(button("Expand all")));
    expect(document.querySelectorAll(".group.open")).toHaveLength(2);
    act(() => fireEvent.click(button("Collapse all")));
    expect(document.querySelectorAll(".group.open")).toHaveLength(0);
    act(() => fireEvent.click(button("Select all")));
    act(() => fireEvent.click(button("Deselect all")));
    expect(button("Clean 0 (0 B)")).toHaveProperty("disabled", true);
  });

  it("lists 200 rows of a group of 250 and cleans all 250", async () => {
    const { answer, deleteItems } = setup();
    act(() => fireEvent.click(button("▶ Scan")));
    await answer(scanResult(Array.from({ length: 250 }, (_, i) => scanItem(`C:\\Temp\\f${i}`))));
    act(() => fireEvent.click(button("Expand all")));
    expect(document.querySelectorAll(".result-row")).toHaveLength(200);
    expect(document.querySelector(".group-more")!.textContent).toBe("…and 50 more in this group");
    await act(async () => fireEvent.click(button("Clean 250 (2.44 KB)")));
    expect(await confirmDialog("Clean 250 items?")).toBe("System Junk: 250 files → Recycle Bin.");
    expect(deleteItems.mock.calls[0]![0]).toHaveLength(250);
    expect(toasts()).toEqual([["success", "Moved 250/250 items (2.44 KB) to Recycle Bin"]]);
  });

  it("hides every size of a sizeless result and counts only items on Clean", async () => {
    const { answer } = setup();
    act(() => fireEvent.click(button("▶ Scan")));
    await answer(
      scanResult(
        [
          scanItem("HKCU\\Run", { kind: "registry-value", value_name: "Gone", size: 0, group: "Startup" }),
          scanItem("HKLM\\App Paths\\x.exe", { kind: "registry-key", size: 0, group: "App Paths", meta: { target: "C:\\x.exe" } }),
        ],
        { module_name: "Registry Cleanup" },
      ),
    );
    expect(document.querySelector(".results-title")!.textContent).toBe("Registry Cleanup· 2 groups · 2 items");
    expect(document.querySelector(".group-bar, .group-size")).toBeNull();
    expect(button("Clean 2")).toBeTruthy();
    act(() => fireEvent.click(button("Expand all")));
    const rows = [...document.querySelectorAll(".result-row")].map((r) => [...r.children].slice(1).map((c) => c.textContent));
    expect(rows).toEqual([
      ["REGGoneHKCU\\Run\\Gone", "-", "broken"],
      ["HKLM\\App Paths\\x.exemissing → C:\\x.exe", "-", "broken"],
    ]);
  });

  it("confirms with the parts, toasts an error for two refusals of five and removes the view", async () => {
    const refuse = new Set(["C:\\t\\2", "C:\\t\\4"]);
    const { answer, registry, deleteItems } = setup({
      deleteItems: (items) =>
        Promise.resolve(items.map((i) => ({ path: i.path, ok: !refuse.has(i.path), error: refuse.has(i.path) ? "in use" : null, bytes: refuse.has(i.path) ? 0 : 1024 }))),
    });
    act(() => fireEvent.click(button("▶ Scan")));
    await answer(scanResult([1, 2, 3, 4, 5].map((n) => scanItem(`C:\\t\\${n}`, { size: 1024 }))));
    await act(async () => fireEvent.click(button(/^Clean 5/)));
    expect(await confirmDialog("Clean 5 items?")).toBe("System Junk: 5 files → Recycle Bin.");
    expect(deleteItems.mock.calls[0]![0].map((r) => r.path)).toEqual([1, 2, 3, 4, 5].map((n) => `C:\\t\\${n}`));
    expect(toasts()).toEqual([["error", "Moved 3/5 items (3.00 KB) to Recycle Bin"]]);
    expect(document.querySelector(".results")).toBeNull();
    expect(registry.get("system-junk").previousResult!.items).toHaveLength(5);
  });

  it("keeps the result when the clean command fails, and does nothing when declined", async () => {
    const { answer, deleteItems } = setup({ deleteItems: () => Promise.reject("invalid args `items`") });
    act(() => fireEvent.click(button("▶ Scan")));
    await answer(scanResult([scanItem("C:\\t\\1")]));
    await act(async () => fireEvent.click(button(/^Clean 1/)));
    await act(async () => fireEvent.click(document.querySelector(".confirm-actions .btn.ghost")!));
    expect(deleteItems).not.toHaveBeenCalled();
    await act(async () => fireEvent.click(button(/^Clean 1/)));
    await confirmDialog("Clean 1 item?");
    expect(toasts()).toEqual([["error", "Clean failed: invalid args `items`"]]);
    expect(button("Clean 1 (10 B)")).toHaveProperty("disabled", false);
  });

  it("reads Cleaning… and takes no second clean while one runs", async () => {
    const pending = deferred<DeleteResult[]>();
    const { answer, deleteItems } = setup({ deleteItems: () => pending.promise });
    act(() => fireEvent.click(button("▶ Scan")));
    await answer(scanResult([scanItem("C:\\t\\1")]));
    await act(async () => fireEvent.click(button(/^Clean 1/)));
    await confirmDialog("Clean 1 item?");
    expect(button("Cleaning…")).toHaveProperty("disabled", true);
    expect(deleteItems).toHaveBeenCalledTimes(1);
    await act(async () => pending.resolve([{ path: "C:\\t\\1", ok: true, error: null, bytes: 10 }]));
    expect(document.querySelector(".results")).toBeNull();
  });

  it("heads an empty result with its time and no buttons", async () => {
    const { answer } = setup();
    act(() => fireEvent.click(button("▶ Scan")));
    await answer(scanResult([], { elapsed_ms: 17 }));
    expect(document.querySelector(".results")!.textContent).toBe("System Junkscanned in 17 ms · nothing to clean ✨");
    expect(document.querySelectorAll(".results button")).toHaveLength(0);
  });

  it("a rescan replaces the result and selects and folds everything again", async () => {
    const { answer } = setup();
    act(() => fireEvent.click(button("▶ Scan")));
    await answer(scanResult([scanItem("a"), scanItem("b")]));
    act(() => fireEvent.click(button("Expand all")));
    act(() => fireEvent.click(button("Deselect all")));
    act(() => fireEvent.click(button("↻ Rescan")));
    await answer(scanResult([scanItem("c"), scanItem("d"), scanItem("e")]));
    expect(button("Clean 3 (30 B)")).toBeTruthy();
    expect(document.querySelectorAll(".group.open")).toHaveLength(0);
  });
});
