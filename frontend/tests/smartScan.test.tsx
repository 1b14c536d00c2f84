import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi, type Mock } from "vitest";
import { busyTracker } from "../bridge/busyTracker";
import type { DeleteRequest, Manifest, ScanResult } from "../bridge/types";
import { ConfirmDialog } from "../components/confirm";
import { ToastStack } from "../components/toasts";
import { SmartScanPage } from "../screens/smart/SmartScanPage";
import type { ScreenProps } from "../shell/screens";
import { readLastScanSummary } from "../state/lastScanSummary";
import { installFakeBridge } from "./fakeBridge";
import { deferred, scanItem, scanResult } from "./scanFixtures";

const mod = (id: string, name: string, safety: string, fields: Partial<Manifest> = {}): Manifest => ({
  id,
  name,
  safety,
  icon: "🧪",
  category: "",
  description: "",
  engine: "json",
  builtin: true,
  ...fields,
});
const junk = mod("system-junk", "System Junk", "safe", { icon: "🧹" });
const caches = mod("app-caches", "App Caches", "safe");
const mine = mod("mine", "My Module", "safe", { builtin: false });
const devCaches = mod("dev-caches", "Developer Caches", "review");

type Answer = (args: Record<string, unknown>) => Promise<unknown>;

/** The page over a fake back-end whose scans the test answers one by one. */
function show(modules: Manifest[], answers: Record<string, Answer> = {}) {
  const scans = new Map<string, ReturnType<typeof deferred<ScanResult>>>();
  const bridge = installFakeBridge((name, args) => {
    if (answers[name]) return answers[name]!(args);
    if (name === "run_scan") {
      const d = deferred<ScanResult>();
      scans.set(args.moduleId as string, d);
      return d.promise;
    }
    if (name === "list_scan_history") return Promise.resolve([]);
    if (name === "record_scan_run") return Promise.resolve(null);
    if (name === "delete_items") {
      const items = args.items as DeleteRequest[];
      return Promise.resolve(items.map((i) => ({ path: i.path, ok: true, error: null, bytes: 10 })));
    }
    return Promise.reject(`Command ${name} not found`);
  });
  const setPage = vi.fn();
  const props: ScreenProps = {
    page: "smart",
    tab: null,
    modules,
    modulesLoaded: true,
    setPage,
    reloadModuleList: async () => true,
  };
  const view = render(
    <>
      <SmartScanPage {...props} />
      <ToastStack />
      <ConfirmDialog />
    </>,
  );
  const calls = (cmd: string) =>
    (bridge.transport.invoke as Mock).mock.calls.filter(([n]) => n === cmd).map(([, a]) => a as Record<string, unknown>);
  const answer = async (id: string, result: ScanResult | Error) => {
    await act(async () => {
      const d = scans.get(id)!;
      if (result instanceof Error) d.reject(result);
      else d.resolve(result);
    });
  };
  const rerender = (next: Manifest[]) =>
    view.rerender(
      <>
        <SmartScanPage {...props} modules={next} />
        <ToastStack />
        <ConfirmDialog />
      </>,
    );
  return { bridge, view, calls, answer, setPage, rerender, scans };
}

const settle = () => act(async () => {});
const button = (name: string | RegExp) => screen.getByRole("button", { name });
const toasts = () => [...document.querySelectorAll(".toast")].map((t) => [t.className.replace("toast toast-", ""), t.querySelector(".toast-body")!.textContent]);
const statuses = () => [...document.querySelectorAll(".progress-row")].map((r) => [r.getAttribute("data-module"), r.querySelector(".progress-row-status")!.textContent]);
const summaryRows = () => [...document.querySelectorAll(".smart-summary-row")].map((r) => [r.querySelector(".smart-summary-name")!.textContent, r.querySelector(".smart-summary-stats")!.textContent]);
const progress = (moduleId: string, phase: string, items = 0, bytes = 0) => ({ moduleId, moduleName: moduleId, phase, items, bytes, durationMs: 5 });
const junkResult = (sizes: number[]) => scanResult(sizes.map((size, i) => scanItem(`C:\\t\\j${i}`, { size })));
const prefs = (record: object) => localStorage.setItem("corvantix:prefs", JSON.stringify(record));

afterEach(() => {
  for (const page of busyTracker.busyPages()) expect(page).not.toBe("smart");
});

describe("Smart Scan sweep", () => {
  it("scans every eligible module in turn, toasts a failure, goes on and records modulesRun 2", async () => {
    const { calls, answer, bridge } = show([junk, caches, devCaches, mine]);
    await settle();
    expect(document.querySelector(".module-progress")!.className).toBe("module-progress");
    expect(statuses()).toEqual([["system-junk", "ready"], ["app-caches", "ready"], ["mine", "ready"]]);
    expect(document.querySelector(".orb-label")!.textContent).toBe("recoverable");

    act(() => fireEvent.click(button("Scan now")));
    expect(button("Scanning…")).toHaveProperty("disabled", true);
    expect(button("Clean all")).toHaveProperty("disabled", true);
    expect(document.querySelector(".orb")!.className).toBe("orb scanning");
    expect(busyTracker.isBusy("smart")).toBe(true);
    expect(statuses().map(([, s]) => s)).toEqual(["queued", "queued", "queued"]);
    expect(calls("run_scan")).toEqual([{ moduleId: "system-junk" }]);

    act(() => bridge.emit("scan://progress", progress("system-junk", "started")));
    expect(statuses()[0]).toEqual(["system-junk", "scanning…"]);
    act(() => bridge.emit("scan://progress", progress("system-junk", "completed", 1234, 2048)));
    expect(statuses()[0]).toEqual(["system-junk", "1,234 · 2.00 KB"]);
    await answer("system-junk", junkResult([1000, 2000, 3000]));
    // Shown at once in the orb; the rows wait for the end of the sweep.
    expect(document.querySelector(".orb-size")!.textContent).toBe("5.86 KB");
    expect(summaryRows()).toEqual([]);

    await answer("app-caches", new Error("scan task: disk gone"));
    expect(toasts()).toEqual([["error", "App Caches failed: scan task: disk gone"]]);
    expect(statuses()[1]).toEqual(["app-caches", "done"]);
    expect(calls("run_scan").map((a) => a.moduleId)).toEqual(["system-junk", "app-caches", "mine"]);

    await answer("mine", scanResult([scanItem("C:\\m\\1", { size: 4 })], { module_id: "mine", module_name: "My Module" }));
    expect(busyTracker.isBusy("smart")).toBe(false);
    const [run] = calls("record_scan_run");
    expect(run!.run).toMatchObject({
      modulesRun: 2,
      totalItems: 4,
      totalBytes: 6004,
      deletedItems: 0,
      deletedBytes: 0,
      source: "smart",
    });
    expect(readLastScanSummary()!.modules.map((m) => [m.id, m.items])).toEqual([["system-junk", 3], ["mine", 1]]);
    await settle();
    // The trend loads at start and again after the recorded run.
    expect(calls("list_scan_history")).toEqual([{ limit: 30 }, { limit: 30 }]);
    expect(summaryRows()).toEqual([
      ["🧹System Junk", "3 items · 5.86 KB"],
      ["🧪My Module", "1 item · 4 B"],
    ]);
    expect(document.querySelector(".smart-info h2")!.textContent).toBe("Ready when you are.");
    expect(document.querySelector(".smart-info p")!.textContent).toBe(
      "Found 4 items across 2 modules. Review, then Clean all - every delete is logged and reversible from the audit log.",
    );
    expect(button("✨ Explain this scan").getAttribute("title")).toBe("Open AI Insights and ask the local model to explain this scan");
  });

  it("with no eligible module says so and scans nothing", async () => {
    const { calls } = show([devCaches]);
    act(() => fireEvent.click(button("Scan now")));
    await settle();
    expect(toasts()).toEqual([["error", "No safe modules available"]]);
    expect(calls("run_scan")).toEqual([]);
  });

  it("left during a sweep: stops before the next module, drops the answer, records nothing, leaves no busy mark", async () => {
    const { view, calls, answer, bridge } = show([junk, caches]);
    act(() => fireEvent.click(button("Scan now")));
    expect(busyTracker.isBusy("smart")).toBe(true);
    view.unmount();
    expect(busyTracker.isBusy("smart")).toBe(false);
    // The stop function may come after the leaving; it is called then.
    await settle();
    expect(bridge.listenerCount("scan://progress")).toBe(0);
    await answer("system-junk", junkResult([1]));
    expect(calls("run_scan")).toHaveLength(1);
    expect(calls("record_scan_run")).toEqual([]);
    expect(readLastScanSummary()).toBeNull();
  });

  it("follows progress of scans started elsewhere; a new module list clears it", async () => {
    const { bridge, rerender } = show([junk, caches]);
    await settle();
    act(() => bridge.emit("scan://progress", progress("app-caches", "scanning", 7, 70)));
    expect(statuses()).toEqual([["system-junk", "ready"], ["app-caches", "7 · 70 B"]]);
    rerender([junk, caches, mine]);
    expect(statuses()).toEqual([["system-junk", "ready"], ["app-caches", "ready"], ["mine", "ready"]]);
  });

  it("packs the rows densely above six eligible modules", () => {
    show(Array.from({ length: 7 }, (_, i) => mod(`m${i}`, `M${i}`, "safe")));
    expect(document.querySelector(".module-progress")!.className).toBe("module-progress module-progress-dense");
  });
});

/** A finished sweep of the given modules, each answered with its result. */
async function swept(modules: Manifest[], results: ScanResult[], answers: Record<string, Answer> = {}) {
  const page = show(modules, answers);
  act(() => fireEvent.click(button("Scan now")));
  for (const result of results) await page.answer(result.module_id, result);
  await settle();
  return page;
}

describe("Smart Scan clean", () => {
  it("Clean all with confirmation explicitly off: no question, one request per item, the count toast, a smart-clean run", async () => {
    prefs({ confirmBeforeClean: false });
    const cachesResult = scanResult([scanItem("C:\\c\\1", { size: 50 })], { module_id: "app-caches", module_name: "App Caches" });
    const { calls } = await swept([junk, caches], [junkResult([10, 20]), cachesResult], {
      delete_items: (args) =>
        Promise.resolve(
          (args.items as DeleteRequest[]).map((i, n) => ({ path: i.path, ok: n !== 1, error: n === 1 ? "locked" : null, bytes: 512 })),
        ),
    });
    const diskLoads = calls("get_disk_space").length;
    act(() => fireEvent.click(button("Clean all")));
    await settle();
    expect(document.querySelector(".confirm-title")).toBeNull();
    expect(calls("delete_items")).toEqual([
      {
        items: [
          { path: "C:\\t\\j0", kind: "file", valueName: null },
          { path: "C:\\t\\j1", kind: "file", valueName: null },
          { path: "C:\\c\\1", kind: "file", valueName: null },
        ],
      },
    ]);
    expect(toasts()).toEqual([["error", "Recycled 2/3 items (1.00 KB)"]]);
    expect(calls("record_scan_run")[1]!.run).toMatchObject({
      modulesRun: 2,
      totalItems: 3,
      totalBytes: 80,
      deletedItems: 2,
      deletedBytes: 1024,
      source: "smart-clean",
    });
    expect(calls("get_disk_space").length).toBe(diskLoads + 1);
    expect(summaryRows()).toEqual([]);
    expect(document.querySelector(".recommendations-strip")).toBeNull();
  });

  it("with confirmation off still asks before a review-tier module's Recycle; declining removes nothing", async () => {
    prefs({ confirmBeforeClean: false, smartScanDepth: "safe-review" });
    const dev = scanResult([scanItem("C:\\dev\\npm", { size: 2048 })], { module_id: "dev-caches", module_name: "Developer Caches" });
    const { calls } = await swept([junk, devCaches], [junkResult([10]), dev]);
    const row = [...document.querySelectorAll(".smart-summary-row")][1]!;
    act(() => fireEvent.click(row.querySelector(".smart-summary-actions .btn.small:not(.ghost)")!));
    expect(document.querySelector(".confirm-title")!.textContent).toBe("Recycle Developer Caches?");
    expect(document.querySelector(".confirm-message")!.textContent).toBe(
      "Move 1 item (2.00 KB) to the Recycle Bin?\n\n⚠ Includes 1 Review-tier module (Developer Caches). These may sign you out of websites or clear browsing convenience data.",
    );
    await act(async () => fireEvent.click(document.querySelector(".confirm-actions .btn:not(.danger)")!));
    expect(calls("delete_items")).toEqual([]);
    expect(summaryRows()).toHaveLength(2);
  });

  it("Recycle of one row removes that row and records no run; a failed Clean all keeps the results", async () => {
    const { calls } = await swept([junk, caches], [junkResult([10]), scanResult([scanItem("C:\\c\\1")], { module_id: "app-caches", module_name: "App Caches" })], {
      delete_items: vi
        .fn<Answer>()
        .mockResolvedValueOnce([{ path: "C:\\t\\j0", ok: true, error: null, bytes: 10 }])
        .mockRejectedValueOnce(new Error("bridge down")),
    });
    act(() => fireEvent.click(document.querySelector(".smart-summary-row .smart-summary-actions .btn.small:not(.ghost)")!));
    expect(document.querySelector(".confirm-title")!.textContent).toBe("Recycle System Junk?");
    expect(document.querySelector(".confirm-message")!.textContent).toBe("Move 1 item (10 B) to the Recycle Bin? You can undo from the audit log.");
    await act(async () => fireEvent.click(document.querySelector(".confirm-actions .btn.danger")!));
    expect(toasts()).toEqual([["success", "Recycled 1/1 items (10 B)"]]);
    expect(summaryRows().map(([name]) => name)).toEqual(["🧪App Caches"]);
    expect(calls("record_scan_run")).toHaveLength(1);

    act(() => fireEvent.click(button("Clean all")));
    expect(document.querySelector(".confirm-message")!.textContent).toBe("Move 1 item (10 B) to the Recycle Bin? You can undo from the audit log.");
    await act(async () => fireEvent.click(document.querySelector(".confirm-actions .btn.danger")!));
    expect(toasts()[1]).toEqual(["error", "Clean failed: bridge down"]);
    expect(summaryRows()).toHaveLength(1);
    expect(calls("record_scan_run")).toHaveLength(1);
  });

  it("Open goes to the module's page or its hub tab; Explain stores its prompt and opens AI Insights", async () => {
    prefs({ smartScanDepth: "safe-review" });
    const dev = scanResult([], { module_id: "dev-caches", module_name: "Developer Caches", total_size: 0 });
    const { setPage } = await swept([junk, devCaches], [junkResult([10]), dev]);
    const opens = [...document.querySelectorAll<HTMLButtonElement>(".smart-summary-actions .btn.ghost")];
    expect(opens[0]!.title).toBe("Open this module's page for full per-item review");
    // A result without items cannot be recycled.
    expect([...document.querySelectorAll<HTMLButtonElement>(".smart-summary-actions .btn:not(.ghost)")].map((b) => b.disabled)).toEqual([false, true]);
    act(() => fireEvent.click(opens[0]!));
    act(() => fireEvent.click(opens[1]!));
    act(() => fireEvent.click(button("✨ Explain this scan")));
    expect(setPage.mock.calls).toEqual([["system-junk", null], ["junk", "dev"], ["ai-insights"]]);
    expect(sessionStorage.getItem("corvantix:aiAutoRun")).toBe("explain-scan");
  });
});

describe("top actions strip", () => {
  const big = (id: string, name: string, mib: number) =>
    scanResult([scanItem(`C:\\${id}`, { size: mib * 1_048_576 })], { module_id: id, module_name: name });

  it("drops a score that answers after the results changed, and takes the current one", async () => {
    const scores = [deferred<unknown>(), deferred<unknown>()];
    const pending = [...scores];
    const low = { overall: 50, computedAt: "", subscores: [{ id: "privacy", label: "Privacy hardening", score: 20, detail: "2/10", deeplink: "privacy" }] };
    await swept([junk, caches], [big("system-junk", "System Junk", 60), big("app-caches", "App Caches", 1)], {
      smart_score: () => pending.shift()!.promise,
    });
    const titles = () => [...document.querySelectorAll(".rec-card-title")].map((t) => t.textContent);
    expect(document.querySelector(".recommendations-divider")!.textContent).toBe("Top 1 Action");
    expect(titles()).toEqual(["Recycle 60.0 MB from System Junk"]);
    // Recycling the smaller result changes the results: the strip loads again.
    const rows = [...document.querySelectorAll(".smart-summary-row")];
    act(() => fireEvent.click(rows[1]!.querySelector(".btn.small:not(.ghost)")!));
    await act(async () => fireEvent.click(document.querySelector(".confirm-actions .btn.danger")!));
    expect(summaryRows()).toHaveLength(1);
    expect(pending).toHaveLength(0);
    await act(async () => scores[0]!.resolve(low));
    expect(titles()).toEqual(["Recycle 60.0 MB from System Junk"]);
    await act(async () => scores[1]!.resolve(low));
    expect(document.querySelector(".recommendations-divider")!.textContent).toBe("Top 2 Actions");
    expect(titles()).toEqual(["Recycle 60.0 MB from System Junk", "Privacy hardening at 20/100"]);
    expect(document.querySelectorAll(".rec-card")[1]!.className).toBe("rec-card rec-bad");
  });

  it("the restore card asks, then toasts the failure of a missing command", async () => {
    const { calls } = await swept([junk], [big("system-junk", "System Junk", 120)]);
    expect([...document.querySelectorAll(".rec-card")].map((c) => c.className)).toEqual(["rec-card rec-primary", "rec-card rec-primary"]);
    act(() => fireEvent.click(button("Create")));
    expect(document.querySelector(".confirm-message")!.textContent).toBe(
      "Windows will create a system restore point named 'Corvantix - pre-clean'. This usually takes 5-15 seconds.",
    );
    await act(async () => fireEvent.click(document.querySelector(".confirm-actions .btn.primary")!));
    expect(calls("create_restore_point")).toEqual([{ description: "Corvantix - pre-clean" }]);
    expect(toasts()).toEqual([["error", "Restore point failed: Command create_restore_point not found"]]);
    expect(button("Create")).toHaveProperty("disabled", false);
  });
});
