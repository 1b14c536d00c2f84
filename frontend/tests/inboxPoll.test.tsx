import { act, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { NotificationEntry, ScanResult } from "../bridge/types";
import { ToastStack } from "../components/toasts";
import { PipelineActivityStore } from "../state/activityFeed";
import { ScanRegistry } from "../state/scanRegistry";
import { createScanAnnouncer } from "../shell/announceFinishedScans";
import { activityIdOf, announceNotification, startInboxPoll } from "../shell/inboxPoll";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function note(overrides: Partial<NotificationEntry> = {}): NotificationEntry {
  return {
    kind: "pipeline-run-complete",
    timestamp: "2026-03-01T10:00:00Z",
    pipelineId: "weekly",
    pipelineName: "Weekly tidy",
    runId: "run-1",
    title: "Weekly tidy finished",
    body: "Cleaned 12 items",
    ...overrides,
  };
}

const toasts = () => [...document.querySelectorAll(".toast")].map((t) => [t.className, t.querySelector(".toast-body")!.textContent]);

/** Lets pending promise callbacks run under fake timers. */
const settle = () => act(async () => {});

describe("inbox poll chain", () => {
  function setup() {
    vi.useFakeTimers();
    const polls: Array<ReturnType<typeof deferred<NotificationEntry[]>>> = [];
    const consume = vi.fn(() => {
      const d = deferred<NotificationEntry[]>();
      polls.push(d);
      return d.promise;
    });
    const onEntry = vi.fn();
    const stop = startInboxPoll({ consume, onEntry });
    return { consume, onEntry, polls, stop };
  }

  it("polls 2 s after start and 8 s after each poll ends, also after a failed one", async () => {
    const { consume, polls, stop } = setup();
    vi.advanceTimersByTime(1_999);
    expect(consume).toHaveBeenCalledTimes(0);
    vi.advanceTimersByTime(1);
    expect(consume).toHaveBeenCalledTimes(1);
    // A poll that takes long does not start another one meanwhile.
    vi.advanceTimersByTime(20_000);
    expect(consume).toHaveBeenCalledTimes(1);
    polls[0]!.reject("inbox locked");
    await settle();
    vi.advanceTimersByTime(7_999);
    expect(consume).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    expect(consume).toHaveBeenCalledTimes(2);
    stop();
  });

  it("polls at once on focus, and ten focuses a minute do not raise the rate", async () => {
    const { consume, polls, stop } = setup();
    for (let i = 0; i < 10; i += 1) {
      window.dispatchEvent(new Event("focus"));
      // Focus again while that poll still runs: ignored.
      window.dispatchEvent(new Event("focus"));
      polls[polls.length - 1]!.resolve([]);
      await settle();
      vi.advanceTimersByTime(6_000);
    }
    expect(consume).toHaveBeenCalledTimes(10);
    vi.advanceTimersByTime(1_999);
    expect(consume).toHaveBeenCalledTimes(10);
    vi.advanceTimersByTime(1);
    expect(consume).toHaveBeenCalledTimes(11);
    stop();
  });

  it("hands every entry on in the order received and stops for good", async () => {
    const { consume, onEntry, polls, stop } = setup();
    vi.advanceTimersByTime(2_000);
    polls[0]!.resolve([note({ runId: "a" }), note({ runId: "b" })]);
    await settle();
    expect(onEntry.mock.calls.map(([e]) => e.runId)).toEqual(["a", "b"]);
    stop();
    vi.advanceTimersByTime(60_000);
    window.dispatchEvent(new Event("focus"));
    expect(consume).toHaveBeenCalledTimes(1);
  });
});

describe("announceNotification", () => {
  it.each([
    ["pipeline-run-complete", "toast toast-success"],
    ["pipeline-run-cancelled", "toast toast-success"],
    ["pipeline-run-failed", "toast toast-error"],
    ["pipeline-missing", "toast toast-error"],
  ] as const)("toasts a %s entry as %s and records it", (kind, className) => {
    render(<ToastStack />);
    const feed = new PipelineActivityStore();
    act(() => announceNotification(note({ kind }), feed));
    expect(toasts()).toEqual([[className, "Weekly tidy finished · Cleaned 12 items"]]);
    expect(feed.entries()).toEqual([
      {
        id: "run-1",
        pipelineId: "weekly",
        pipelineName: "Weekly tidy",
        timestamp: "2026-03-01T10:00:00Z",
        title: "Weekly tidy finished",
        body: "Cleaned 12 items",
        kind,
      },
    ]);
  });

  it.each([
    [null, "2026-03-01T10:00:00Z:weekly"],
    ["", "2026-03-01T10:00:00Z:weekly"],
    ["r9", "r9"],
  ])("ids an entry with run id %j as %s", (runId, id) => {
    expect(activityIdOf(note({ runId }))).toBe(id);
  });

  it("shows two toasts for two entries of one run and keeps the later in the place of the first", () => {
    render(<ToastStack />);
    const feed = new PipelineActivityStore();
    feed.record({ ...note({ runId: "older" }), id: "older" });
    act(() => {
      announceNotification(note({ title: "first" }), feed);
      feed.record({ ...note(), id: "between", title: "between" });
      announceNotification(note({ title: "second" }), feed);
    });
    expect(toasts()).toHaveLength(2);
    expect(feed.entries().map((e) => [e.id, e.title])).toEqual([
      ["between", "between"],
      ["run-1", "second"],
      ["older", "Weekly tidy finished"],
    ]);
  });
});

describe("createScanAnnouncer", () => {
  const result: ScanResult = {
    module_id: "system-junk",
    module_name: "System junk",
    items: [{ id: "1", path: "C:\\t", size: 1, last_accessed: null, last_modified: null, group: "g", group_icon: null, kind: "file", value_name: null, meta: {} }],
    total_size: 1,
    elapsed_ms: 1,
  };

  function setup(page: string, answer: () => Promise<ScanResult>) {
    const clock = { now: 100_000 };
    const registry = new ScanRegistry({ runScan: answer, cancelScan: () => Promise.resolve(true), now: () => clock.now });
    render(<ToastStack />);
    const announce = createScanAnnouncer(registry, {
      currentPage: () => page,
      moduleName: (id) => (id === "system-junk" ? "System Junk" : id),
      now: () => clock.now,
    });
    registry.subscribe(announce);
    return { registry, clock, announce };
  }

  it.each([
    ["junk", () => Promise.resolve(result), [["toast toast-success", "System Junk scan complete · 1 items"]]],
    ["smart", () => Promise.reject("boom"), [["toast toast-error", "System Junk scan failed"]]],
    ["system-junk", () => Promise.resolve(result), []],
  ])("on page %s announces %j", async (page, answer, expected) => {
    const { registry } = setup(page, answer);
    await act(async () => {
      await registry.run("system-junk").catch(() => {});
    });
    expect(toasts()).toEqual(expected);
  });

  it("says nothing for a cancelled scan, nor for a finish older than a minute, nor twice", async () => {
    const { registry, clock, announce } = setup("junk", () => Promise.resolve(result));
    act(() => {
      void registry.run("system-junk");
      registry.cancel("system-junk");
    });
    await settle();
    expect(toasts()).toEqual([]);

    const late = new ScanRegistry({ runScan: () => Promise.resolve(result), cancelScan: () => Promise.resolve(true), now: () => clock.now });
    await late.run("system-junk");
    clock.now += 60_001;
    const announceLate = createScanAnnouncer(late, { currentPage: () => "junk", moduleName: (id) => id, now: () => clock.now });
    act(() => announceLate());
    act(() => announce());
    expect(toasts()).toEqual([]);
  });
});
