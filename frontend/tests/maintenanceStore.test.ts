import { describe, expect, it, vi } from "vitest";
import type { ToolRunResult } from "../bridge/types";
import { MaintenanceStore, type MaintenanceTask } from "../state/maintenanceStore";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const sfc: MaintenanceTask = {
  id: "sfc-scan",
  label: "SFC Scan",
  icon: "🔍",
  description: "Scans + repairs protected system files.",
  command: "sfc.exe /scannow",
  elevated: true,
  category: "Repair",
  risk: "low",
};
const dns: MaintenanceTask = { ...sfc, id: "net-flushdns", label: "Flush DNS Cache", elevated: false };

function setup(listen: "ok" | "fails" = "ok") {
  let line: (payload: unknown) => void = () => {};
  const runs = new Map<string, ReturnType<typeof deferred<ToolRunResult>>>();
  const deps = {
    listTasks: vi.fn(() => Promise.resolve([sfc, dns])),
    runTask: vi.fn((id: string) => {
      const d = deferred<ToolRunResult>();
      runs.set(id, d);
      return d.promise;
    }),
    cancelTask: vi.fn(() => Promise.resolve(true)),
    listenLines: vi.fn((handler: (payload: unknown) => void) => {
      line = handler;
      return listen === "ok" ? Promise.resolve(() => {}) : Promise.reject("no events");
    }),
    now: () => 7_000,
  };
  const store = new MaintenanceStore(deps);
  return { store, deps, runs, line: (payload: unknown) => line(payload) };
}

describe("MaintenanceStore", () => {
  it("loads the task list once, sharing one request, and tries again after a failure", async () => {
    const { store, deps } = setup();
    deps.listTasks.mockReturnValueOnce(Promise.reject("worker down"));
    await expect(store.loadTasks()).rejects.toBe("worker down");
    const [a, b] = [store.loadTasks(), store.loadTasks()];
    expect(await a).toBe(await b);
    await store.loadTasks();
    expect(deps.listTasks).toHaveBeenCalledTimes(2);
    expect(store.getState()).toMatchObject({ tasksLoaded: true, tasks: [sfc, dns] });
  });

  it("keeps the newest 800 lines of a task: 801 lines hold lines 2 to 801", () => {
    const { store, line } = setup();
    for (let n = 1; n <= 801; n += 1) line({ taskId: "sfc-scan", line: `l${n}`, stream: "stdout" });
    const log = store.getLogs("sfc-scan");
    expect(log).toHaveLength(800);
    expect(log[0]!.line).toBe("l2");
    expect(log[799]!.line).toBe("l801");
  });

  it.each([[null], [{ line: "x" }], [{ taskId: "", line: "x" }], ["text"]])("ignores the line event %j", (payload) => {
    const { store, line } = setup();
    const listener = vi.fn();
    store.subscribe(listener);
    line(payload);
    expect(listener).not.toHaveBeenCalled();
  });

  it("runs a task: empties its log, records the answer, keeps the log after it", async () => {
    const { store, runs, line } = setup();
    line({ taskId: "sfc-scan", line: "old", stream: "stdout" });
    const done = store.runTask(sfc);
    expect(store.isRunning("sfc-scan")).toBe(true);
    expect(store.hasAnyRunning()).toBe(true);
    expect(store.getLogs("sfc-scan")).toEqual([]);
    line({ taskId: "sfc-scan", line: "$ sfc.exe /scannow", stream: "info" });
    runs.get("sfc-scan")!.resolve({ taskId: "sfc-scan", exitCode: 0, ok: true, cancelled: false });
    await expect(done).resolves.toMatchObject({ ok: true });
    expect(store.isRunning("sfc-scan")).toBe(false);
    expect(store.getLastRun("sfc-scan")).toEqual({ ok: true, exitCode: 0, cancelled: false, finishedAt: 7_000, label: "SFC Scan" });
    expect(store.getLogs("sfc-scan").map((l) => l.line)).toEqual(["$ sfc.exe /scannow"]);
  });

  it("refuses a second run of a running task without changing anything", async () => {
    const { store, deps, line } = setup();
    void store.runTask(sfc);
    line({ taskId: "sfc-scan", line: "working", stream: "stdout" });
    await expect(store.runTask(sfc)).rejects.toThrow("task sfc-scan is already running");
    expect(deps.runTask).toHaveBeenCalledTimes(1);
    expect(store.getLogs("sfc-scan")).toHaveLength(1);
  });

  it("leaves the last run as it was after a failed command and passes the error on", async () => {
    const { store, runs } = setup();
    const first = store.runTask(dns);
    runs.get("net-flushdns")!.resolve({ taskId: "net-flushdns", exitCode: 1, ok: false, cancelled: "yes" as unknown as boolean });
    await first;
    const second = store.runTask(dns);
    runs.get("net-flushdns")!.reject("unknown task: net-flushdns");
    await expect(second).rejects.toBe("unknown task: net-flushdns");
    expect(store.getLastRun("net-flushdns")).toMatchObject({ ok: false, exitCode: 1, cancelled: false });
    expect(store.hasAnyRunning()).toBe(false);
  });

  it("cancels only a running task", async () => {
    const { store, deps } = setup();
    await expect(store.cancelTask("sfc-scan")).resolves.toBe(false);
    expect(deps.cancelTask).not.toHaveBeenCalled();
    void store.runTask(sfc);
    await expect(store.cancelTask("sfc-scan")).resolves.toBe(true);
    expect(deps.cancelTask).toHaveBeenCalledWith("sfc-scan");
  });

  it("clears finished runs and the logs of tasks not running", async () => {
    const { store, runs, line } = setup();
    const done = store.runTask(dns);
    runs.get("net-flushdns")!.resolve({ taskId: "net-flushdns", exitCode: 0, ok: true, cancelled: false });
    await done;
    void store.runTask(sfc);
    line({ taskId: "sfc-scan", line: "running", stream: "stdout" });
    line({ taskId: "net-flushdns", line: "late", stream: "stdout" });
    store.clearFinished();
    expect(store.getLastRun("net-flushdns")).toBeNull();
    expect(store.getLogs("net-flushdns")).toEqual([]);
    expect(store.getLogs("sfc-scan")).toHaveLength(1);
  });

  it("works without lines when the event cannot be followed", async () => {
    const { store, runs } = setup("fails");
    const done = store.runTask(dns);
    runs.get("net-flushdns")!.resolve({ taskId: "net-flushdns", exitCode: 0, ok: true, cancelled: false });
    await expect(done).resolves.toMatchObject({ ok: true });
  });
});
