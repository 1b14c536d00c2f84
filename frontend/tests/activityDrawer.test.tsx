import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { BusyTracker } from "../bridge/busyTracker";
import type { Manifest, ScanResult, ToolRunResult } from "../bridge/types";
import { PipelineActivityStore, type ActivityFeedEntry } from "../state/activityFeed";
import { MaintenanceStore, type MaintenanceTask } from "../state/maintenanceStore";
import { ScanRegistry } from "../state/scanRegistry";
import { ActivityDrawer, REFRESH_MS } from "../shell/activity/ActivityDrawer";
import { installFakeBridge } from "./fakeBridge";
import { deferred, scanItem, scanResult } from "./scanFixtures";

const MIN = 60_000;
const T0 = Date.parse("2026-03-10T12:00:00Z");

const mod = (id: string, name: string, builtin = true): Manifest =>
  ({ id, name, builtin, category: "System", icon: "", description: "", safety: "safe", engine: "json" }) as Manifest;
const modules = [
  mod("system-junk", "System Junk"),
  mod("app-caches", "App Caches"),
  mod("dev-caches", "Developer Caches"),
  mod("large-files", "Large Files"),
];
const sfc: MaintenanceTask = {
  id: "sfc-scan",
  label: "SFC Scan",
  icon: "🔍",
  description: "",
  command: "sfc.exe /scannow",
  elevated: true,
  category: "Repair",
  risk: "low",
};

/** A drawer over stores of its own, on a clock the test moves. */
function setup(options: { history?: Record<string, unknown>; ack?: string; feed?: ActivityFeedEntry[] } = {}) {
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
  vi.setSystemTime(T0);
  if (options.history) localStorage.setItem("corvantix:scanRegistry:history", JSON.stringify(options.history));
  if (options.ack !== undefined) localStorage.setItem("corvantix:activity:ack", options.ack);
  const scans = new Map<string, ReturnType<typeof deferred<ScanResult>>>();
  const registry = new ScanRegistry({
    runScan: (id) => {
      const d = deferred<ScanResult>();
      scans.set(id, d);
      return d.promise;
    },
    cancelScan: vi.fn(() => Promise.resolve(true)),
  });
  const tasks = new Map<string, ReturnType<typeof deferred<ToolRunResult>>>();
  const cancelTask = vi.fn(() => Promise.resolve(true));
  const maintenance = new MaintenanceStore({
    listTasks: () => Promise.resolve([sfc]),
    runTask: (id) => {
      const d = deferred<ToolRunResult>();
      tasks.set(id, d);
      return d.promise;
    },
    cancelTask,
    listenLines: () => Promise.resolve(() => {}),
  });
  const busy = new BusyTracker();
  const feed = new PipelineActivityStore();
  for (const entry of [...(options.feed ?? [])].reverse()) feed.record(entry);
  const bridge = installFakeBridge();
  const setPage = vi.fn();
  const onClose = vi.fn();
  render(
    <ActivityDrawer open onClose={onClose} modules={modules} setPage={setPage} stores={{ registry, maintenance, busy, feed }} />,
  );
  const finishScan = async (id: string, result: ScanResult) => {
    await act(async () => scans.get(id)!.resolve(result));
  };
  return { registry, scans, maintenance, tasks, cancelTask, busy, feed, bridge, setPage, onClose, finishScan };
}

const sub = () => document.querySelector(".activity-sub")!.textContent;
const headButtons = () => [...document.querySelectorAll(".activity-head-actions button")].map((b) => b.textContent);
/** Each section's label and its rows: name (with tag), status, meta, unread. */
function sections() {
  return [...document.querySelectorAll(".activity-section")].map((section) => [
    section.querySelector(".activity-section-label")!.textContent,
    [...section.querySelectorAll(".activity-row")].map((row) =>
      row.querySelector(".activity-row-name")
        ? [
            row.querySelector(".activity-row-name")!.textContent,
            row.querySelector(".activity-status")!.textContent,
            row.querySelector(".activity-row-meta")?.textContent ?? "",
            row.classList.contains("is-unread"),
          ]
        : [row.querySelector(".activity-row-title")!.textContent, row.className],
    ),
  ]);
}
const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const button = (name: string) => screen.getByRole("button", { name });

describe("ActivityDrawer", () => {
  it("is idle and empty with nothing run", () => {
    setup();
    expect(sub()).toBe("All tasks idle");
    expect(headButtons()).toEqual(["✕"]);
    expect(sections()).toEqual([["Recent", []]]);
    expect(document.querySelector(".activity-empty")!.textContent).toBe(
      "No finished tasks yet. Run a scan, kick off Maintenance, or upgrade an app to see history here.",
    );
  });

  it("counts two scans, a maintenance task and a busy page as 4 tasks running", async () => {
    const s = setup();
    // A task that never ran yet is named from the task list.
    await act(async () => void (await s.maintenance.loadTasks()));
    act(() => {
      void s.registry.run("system-junk");
      void s.registry.run("large-files");
      void s.maintenance.runTask(sfc);
      s.busy.markBusy("drivers");
    });
    expect(sub()).toBe("4 tasks running");
    const running = [
      "Running now",
      [
        ["System Junk", "Scanning", "", false],
        ["Large Files", "Scanning", "", false],
        ["SFC Scan Maintenance", "Running", "", false],
        ["Drivers Page", "Working", "In progress", false],
      ],
    ];
    expect(sections()[0]).toEqual(running);
    // Never a row of their own: maintenance has its rows, a scanning module its scan row.
    act(() => {
      s.busy.markBusy("maintenance");
      s.busy.markBusy("large-files");
    });
    expect(sections()[0]).toEqual(running);
    act(() => fireEvent.click(within(document.querySelectorAll(".activity-row")[2] as HTMLElement).getByRole("button", { name: "Abort task" })));
    expect(s.cancelTask).toHaveBeenCalledWith("sfc-scan");
    expect(s.setPage).not.toHaveBeenCalled();
  });

  it("lists a module known only from an earlier run as Complete with its time, count and size", () => {
    setup({ history: { "app-caches": { finishedAt: T0 - 3 * 3_600_000, itemCount: 1234, totalBytes: 2048 } } });
    expect(sections()).toEqual([["Recent", [["App Caches", "Complete", "3h ago · 1,234 items · 2.00 KB", true]]]]);
    expect(headButtons()).toEqual(["Mark all read", "Clear", "✕"]);
  });

  it("moves a scan from Running now to Recent with its facts, unread until marked read", async () => {
    const s = setup({ ack: String(T0 - MIN) });
    act(() => void s.registry.run("system-junk"));
    act(() => fireEvent.click(button("Cancel scan")));
    expect(s.registry.get("system-junk").cancelled).toBe(true);
    expect(s.setPage).not.toHaveBeenCalled();

    act(() => void s.registry.run("system-junk"));
    vi.setSystemTime(T0 + 1_500);
    await s.finishScan("system-junk", scanResult([scanItem("a", { size: 1024 }), scanItem("b", { size: 512 })]));
    expect(sub()).toBe("All tasks idle");
    expect(sections()).toEqual([["Recent", [["System Junk", "Complete", "just now · 2 items · 1.50 KB · 1.5s", true]]]]);
    expect(document.querySelector(".activity-unread-dot")).not.toBeNull();

    act(() => fireEvent.click(button("Mark all read")));
    expect(localStorage.getItem("corvantix:activity:ack")).toBe(String(T0 + 1_500));
    expect(document.querySelector(".activity-unread-dot")).toBeNull();
    expect(headButtons()).toEqual(["Clear", "✕"]);

    // A later scan is unread again; relative times move on while open.
    vi.setSystemTime(T0 + 2 * MIN);
    act(() => void s.registry.run("app-caches"));
    await s.finishScan("app-caches", scanResult([], { module_id: "app-caches", elapsed_ms: 5 }));
    advance(REFRESH_MS);
    expect(sections()[0]![1]).toEqual([
      ["App Caches", "Complete", "30s ago · 0 items · 0ms", true],
      ["System Junk", "Complete", "2m ago · 2 items · 1.50 KB · 1.5s", false],
    ]);
  });

  it("shows a failure with the start of its error and the whole error as its title", async () => {
    const s = setup();
    const error = `disk unreadable: ${"x".repeat(100)}`;
    act(() => void s.registry.run("large-files").catch(() => {}));
    await act(async () => s.scans.get("large-files")!.reject(error));
    const row = document.querySelector(".activity-row")!;
    expect(row.querySelector(".activity-status")!.className).toBe("activity-status activity-status-danger");
    const shown = row.querySelector(".activity-row-error")!;
    expect(shown.textContent).toBe(` · ${error.slice(0, 80)}`);
    expect(shown.getAttribute("title")).toBe(error);
  });

  it("keeps running work on Clear and drops every finished item", async () => {
    const s = setup({
      history: { "dev-caches": { finishedAt: T0 - MIN, itemCount: 3, totalBytes: 30 } },
      feed: [{ id: "f1", pipelineId: "p", pipelineName: "Nightly", timestamp: new Date(T0 - MIN).toISOString(), title: "", body: "3 steps ok", kind: "pipeline-run-complete" }],
    });
    act(() => void s.registry.run("system-junk"));
    act(() => void s.maintenance.runTask(sfc));
    await act(async () => s.tasks.get("sfc-scan")!.resolve({ taskId: "sfc-scan", exitCode: 2, ok: false, cancelled: false }));
    expect(sections()[1]![1]).toEqual([
      ["Developer Caches", "Complete", "1m ago · 3 items · 30 B", true],
      ["SFC Scan Maintenance", "Failed", "just now · exit 2", true],
      ["Nightly(Pipeline)", "activity-row activity-row-ok activity-row-unread"],
    ]);
    act(() => fireEvent.click(button("Clear")));
    expect(sections()).toEqual([
      ["Running now", [["System Junk", "Scanning", "", false]]],
      ["Recent", []],
    ]);
    expect(s.feed.entries()).toEqual([]);
    expect(localStorage.getItem("corvantix:scanRegistry:history")).toBe("{}");
    expect(localStorage.getItem("corvantix:activity:ack")).toBe(String(T0));
  });

  it.each([
    ["a hub-only module opens its hub tab", "dev-caches", ["junk", "dev"]],
    ["a module with a page opens it", "system-junk", ["system-junk", null]],
  ])("opens the page of a scan row and closes: %s", (_case, id, target) => {
    const s = setup({ history: { [id]: { finishedAt: T0 - MIN, itemCount: 1, totalBytes: 1 } } });
    act(() => fireEvent.click(document.querySelector(".activity-row")!));
    expect(s.setPage).toHaveBeenCalledWith(...target);
    expect(s.onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["pipeline-run-failed", "activity-row activity-row-fail", "⚠"],
    ["pipeline-missing", "activity-row activity-row-fail", "⚠"],
    ["pipeline-run-cancelled", "activity-row activity-row-warn", "⏸"],
    ["pipeline-run-complete", "activity-row activity-row-ok", "✓"],
  ])("draws a %s feed row with its tone and icon and opens Pipelines", (kind, classes, icon) => {
    const s = setup({
      ack: String(T0),
      feed: [{ id: "f", pipelineId: "p", pipelineName: "Nightly", timestamp: new Date(T0 - 5 * MIN).toISOString(), title: "", body: "Step 2 failed", kind }],
    });
    const row = document.querySelector(".activity-row")!;
    expect(row.className).toBe(classes);
    expect(row.querySelector(".activity-row-icon")!.textContent).toBe(icon);
    expect(row.getAttribute("title")).toBe("Pipeline: Nightly\nStep 2 failed");
    expect(row.querySelector(".activity-row-meta")!.textContent).toBe("Step 2 failed · 5m ago");
    act(() => fireEvent.click(row));
    expect(s.setPage).toHaveBeenCalledWith("pipelines");
    expect(s.onClose).toHaveBeenCalledTimes(1);
  });

  it("asks for the update behind a version notice and hands it to the update dialog", async () => {
    const seen: unknown[] = [];
    const onUpdate = (event: Event) => seen.push((event as CustomEvent).detail);
    window.addEventListener("corvantix:update-available", onUpdate);
    try {
      const s = setup({
        feed: [{ id: "u", pipelineId: "__update__", pipelineName: "Corvantix 0.6.0", timestamp: "not a time", title: "", body: "A new version is ready", kind: "update-available" }],
      });
      s.bridge.transport.invoke.mockImplementation((name: string) =>
        Promise.resolve(name === "check_for_updates" ? { available: true, latestVersion: "0.6.0" } : null),
      );
      const row = document.querySelector(".activity-row")!;
      expect(row.getAttribute("title")).toBe("Update available: Corvantix 0.6.0\nA new version is ready");
      expect(row.querySelector(".activity-row-title")!.textContent).toBe("Corvantix 0.6.0(Update)");
      expect(row.querySelector(".activity-row-meta")!.textContent).toBe("A new version is ready");
      act(() => fireEvent.click(row));
      expect(s.onClose).toHaveBeenCalledTimes(1);
      await act(async () => {});
      expect(seen).toEqual([{ available: true, latestVersion: "0.6.0" }]);
      expect(s.setPage).not.toHaveBeenCalled();
    } finally {
      window.removeEventListener("corvantix:update-available", onUpdate);
    }
  });

  it("counts an unreadable read mark as 0 and closes on Escape and on its backdrop", () => {
    const s = setup({ ack: "yesterday", history: { "app-caches": { finishedAt: 5, itemCount: 0, totalBytes: 0 } } });
    expect(document.querySelector(".activity-row.is-unread")).not.toBeNull();
    act(() => fireEvent.click(document.querySelector(".activity-drawer")!));
    expect(s.onClose).not.toHaveBeenCalled();
    act(() => fireEvent.keyDown(window, { key: "Escape" }));
    act(() => fireEvent.click(document.querySelector(".activity-backdrop")!));
    expect(s.onClose).toHaveBeenCalledTimes(2);
  });
});
