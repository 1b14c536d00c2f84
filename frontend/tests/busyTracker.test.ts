import { describe, expect, it, vi } from "vitest";
import { BusyTracker } from "../bridge/busyTracker";

describe("BusyTracker", () => {
  it("keeps a page busy while any of its works runs; a release acts only once", () => {
    const tracker = new BusyTracker();
    const first = tracker.markBusy("disk-space");
    const second = tracker.markBusy("disk-space");
    first();
    first();
    expect(tracker.isBusy("disk-space")).toBe(true);
    second();
    expect(tracker.isBusy("disk-space")).toBe(false);
    expect(tracker.busyPages()).toEqual([]);
  });

  it("counts busy pages, not works", () => {
    const tracker = new BusyTracker();
    tracker.markBusy("disk-space");
    tracker.markBusy("disk-space");
    tracker.markBusy("smart");
    expect(tracker.totalBusy()).toBe(2);
  });

  it("lists pages in the order in which they became busy", () => {
    const tracker = new BusyTracker();
    const smart = tracker.markBusy("smart");
    tracker.markBusy("drivers");
    tracker.markBusy("smart");
    expect(tracker.busyPages()).toEqual(["smart", "drivers"]);
    smart();
    expect(tracker.busyPages()).toEqual(["smart", "drivers"]);
  });

  it("notifies and moves its snapshot on every change, not on a spent release", () => {
    const tracker = new BusyTracker();
    const listener = vi.fn();
    const unsubscribe = tracker.subscribe(listener);
    const release = tracker.markBusy("pipelines");
    release();
    release();
    expect(listener).toHaveBeenCalledTimes(2);
    expect(tracker.getSnapshot()).toBe(2);
    unsubscribe();
    tracker.markBusy("pipelines");
    expect(listener).toHaveBeenCalledTimes(2);
    expect(tracker.getSnapshot()).toBe(3);
  });
});
