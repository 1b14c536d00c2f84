import { describe, expect, it, vi } from "vitest";
import type { ScanItem, ScanResult } from "../bridge/types";
import { buildLastScanSummary, readLastScanSummary, writeLastScanSummary } from "../state/lastScanSummary";
import { idleScanState, ScanRegistry } from "../state/scanRegistry";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function item(path: string): ScanItem {
  return {
    id: path,
    path,
    size: 10,
    last_accessed: null,
    last_modified: null,
    group: "Temp",
    group_icon: null,
    kind: "file",
    value_name: null,
    meta: {},
  };
}

function result(moduleId: string, paths: string[], total = 100): ScanResult {
  return { module_id: moduleId, module_name: `${moduleId} name`, items: paths.map(item), total_size: total, elapsed_ms: 5 };
}

/** A registry whose scans the test answers one by one. */
function setup(storedHistory?: unknown) {
  if (storedHistory !== undefined) localStorage.setItem("corvantix:scanRegistry:history", JSON.stringify(storedHistory));
  const runs: Array<ReturnType<typeof deferred<ScanResult>>> = [];
  const clock = { now: 1_000 };
  const runScan = vi.fn(() => {
    const d = deferred<ScanResult>();
    runs.push(d);
    return d.promise;
  });
  const cancelScan = vi.fn(() => Promise.reject("gone"));
  const registry = new ScanRegistry({ runScan, cancelScan, now: () => clock.now });
  return { registry, runs, runScan, cancelScan, clock };
}

const history = () => JSON.parse(localStorage.getItem("corvantix:scanRegistry:history") ?? "null");

describe("ScanRegistry", () => {
  it("answers the idle state and no history for a module never scanned", () => {
    const { registry } = setup();
    expect(registry.get("system-junk")).toEqual(idleScanState);
    expect(registry.getHistory("system-junk")).toBeNull();
    expect(registry.entries()).toEqual([]);
  });

  it("joins a run in flight instead of sending a second command", async () => {
    const { registry, runs, runScan } = setup();
    const first = registry.run("system-junk");
    const second = registry.run("system-junk");
    expect(second).toBe(first);
    expect(runScan).toHaveBeenCalledTimes(1);
    runs[0]!.resolve(result("system-junk", ["a"]));
    await expect(second).resolves.toMatchObject({ module_id: "system-junk" });
  });

  it("records a finished run: state, history and the last-scan summary", async () => {
    const { registry, runs, clock } = setup();
    const done = registry.run("system-junk");
    expect(registry.get("system-junk")).toMatchObject({ scanning: true, startedAt: 1_000, finishedAt: null });
    clock.now = 4_000;
    const answer = result("system-junk", ["C:\\a", "C:\\b"], 2048);
    runs[0]!.resolve(answer);
    await done;
    expect(registry.get("system-junk")).toEqual({
      ...idleScanState,
      result: answer,
      startedAt: 1_000,
      finishedAt: 4_000,
    });
    expect(history()).toEqual({ "system-junk": { finishedAt: 4_000, itemCount: 2, totalBytes: 2048 } });
    expect(readLastScanSummary()).toMatchObject({ totalItems: 2, totalBytes: 2048, modules: [{ id: "system-junk", examples: ["C:\\a", "C:\\b"] }] });
  });

  it.each([
    ["a finished run", "finished", "r1"],
    ["a failure", "failed", "r0"],
    ["a reset", "reset", "r1"],
  ])("carries the right previous result into a run after %s", async (_, how, expected) => {
    const { registry, runs } = setup();
    const r0 = result("m", ["0"]);
    const r1 = result("m", ["1"]);
    const named: Record<string, ScanResult> = { r0, r1 };
    runs.length = 0;
    void registry.run("m");
    runs[0]!.resolve(r0);
    await Promise.resolve();
    await Promise.resolve();
    if (how === "failed") {
      const failing = registry.run("m");
      runs[1]!.reject(new Error("access denied"));
      await expect(failing).rejects.toThrow("access denied");
    } else {
      const second = registry.run("m");
      runs[1]!.resolve(r1);
      await second;
      if (how === "reset") registry.reset("m");
    }
    void registry.run("m");
    expect(registry.get("m").previousResult).toBe(how === "reset" ? r1 : named[expected]);
  });

  it("keeps the history of the last success after a failure, and fails the caller with the error", async () => {
    const { registry, runs } = setup({ m: { finishedAt: 5, itemCount: 1, totalBytes: 9 } });
    const failing = registry.run("m");
    runs[0]!.reject("scan task: disk gone");
    await expect(failing).rejects.toBe("scan task: disk gone");
    expect(registry.get("m")).toMatchObject({ scanning: false, result: null, error: "scan task: disk gone" });
    expect(registry.getHistory("m")).toEqual({ finishedAt: 5, itemCount: 1, totalBytes: 9 });
  });

  it("cancels at once, ignores the late answer and the failing cancel command", async () => {
    const { registry, runs, cancelScan, clock } = setup();
    const done = registry.run("m");
    clock.now = 2_000;
    registry.cancel("m");
    expect(cancelScan).toHaveBeenCalledWith("m");
    expect(registry.get("m")).toMatchObject({ scanning: false, cancelled: true, finishedAt: 2_000 });
    const before = registry.entries();
    runs[0]!.resolve(result("m", ["late"]));
    await expect(done).resolves.toMatchObject({ module_id: "m" });
    expect(registry.entries()).toBe(before);
    expect(history()).toBeNull();
  });

  it("lets a run after a cancel keep its own in-flight entry when the first answer comes", async () => {
    const { registry, runs, runScan } = setup();
    void registry.run("m");
    registry.cancel("m");
    const second = registry.run("m");
    expect(runScan).toHaveBeenCalledTimes(2);
    runs[0]!.resolve(result("m", ["old"]));
    await Promise.resolve();
    await Promise.resolve();
    expect(registry.run("m")).toBe(second);
    expect(registry.get("m").scanning).toBe(true);
    registry.cancel("m");
    expect(registry.get("m")).toMatchObject({ scanning: false, cancelled: true });
    runs[1]!.reject("late failure");
    await expect(second).rejects.toBe("late failure");
    expect(registry.get("m").error).toBeNull();
  });

  it("clears the history and every idle module but keeps a scanning one, whose success then records anew", async () => {
    const { registry, runs } = setup({ old: { finishedAt: 1, itemCount: 1, totalBytes: 1 } });
    void registry.run("done");
    runs[0]!.resolve(result("done", []));
    await Promise.resolve();
    await Promise.resolve();
    const running = registry.run("busy");
    registry.clearHistory();
    expect(registry.entries().map(([id]) => id)).toEqual(["busy"]);
    expect(history()).toEqual({});
    runs[1]!.resolve(result("busy", ["x"], 7));
    await running;
    expect(registry.getHistory("busy")).toMatchObject({ itemCount: 1, totalBytes: 7 });
  });

  it("notifies subscribers in order after every change with one new snapshot list", () => {
    const { registry } = setup();
    const seen: string[] = [];
    const lists: unknown[] = [];
    registry.subscribe(() => {
      seen.push("a");
      lists.push(registry.entries());
    });
    const stop = registry.subscribe(() => {
      seen.push("b");
      lists.push(registry.entries());
    });
    void registry.run("m");
    stop();
    registry.reset("m");
    expect(seen).toEqual(["a", "b", "a"]);
    expect(lists[0]).toBe(lists[1]);
    expect(lists[2]).not.toBe(lists[1]);
  });

  it.each([
    ["invalid JSON", "{"],
    ["a list", "[]"],
  ])("reads %s as an empty history", (_, stored) => {
    localStorage.setItem("corvantix:scanRegistry:history", stored);
    const { registry } = setup();
    expect(registry.getHistory("0")).toBeNull();
  });
});

describe("last-scan summary", () => {
  it("sums the results and keeps at most eight example paths, empty ones left out", () => {
    const paths = ["", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"];
    const summary = buildLastScanSummary(
      [result("a", paths, 10), { ...result("b", []), total_size: undefined as unknown as number, elapsed_ms: undefined as unknown as number }],
      new Date("2026-03-01T10:00:00.000Z"),
    );
    expect(summary).toEqual({
      ranAt: "2026-03-01T10:00:00.000Z",
      totalBytes: 10,
      totalItems: 10,
      modules: [
        { id: "a", name: "a name", items: 10, bytes: 10, elapsedMs: 5, examples: ["p1", "p2", "p3", "p4", "p5", "p6", "p7"] },
        { id: "b", name: "b name", items: 0, bytes: 0, elapsedMs: 0, examples: [] },
      ],
    });
  });

  it("leaves the stored summary alone for an empty list and reads bad JSON as none", () => {
    writeLastScanSummary([result("a", ["x"])]);
    const stored = localStorage.getItem("corvantix:lastScanSummary");
    writeLastScanSummary([]);
    expect(localStorage.getItem("corvantix:lastScanSummary")).toBe(stored);
    localStorage.setItem("corvantix:lastScanSummary", "not json");
    expect(readLastScanSummary()).toBeNull();
  });
});
