import { describe, expect, it, vi } from "vitest";
import { PipelineActivityStore, type ActivityFeedEntry } from "../state/activityFeed";

const KEY = "corvantix:pipeline-activity";

function entry(id: string, title = `run ${id}`): ActivityFeedEntry {
  return {
    id,
    pipelineId: "weekly",
    pipelineName: "Weekly tidy",
    timestamp: "2026-03-01T10:00:00Z",
    title,
    body: "Cleaned 3 items",
    kind: "pipeline-run-complete",
  };
}

const stored = () => JSON.parse(localStorage.getItem(KEY) ?? "null") as ActivityFeedEntry[];

describe("PipelineActivityStore", () => {
  it("keeps the newest 50 of 51 entries, newest first, in memory and storage", () => {
    const store = new PipelineActivityStore();
    for (let n = 1; n <= 51; n += 1) store.record(entry(`r${n}`));
    const ids = store.entries().map((e) => e.id);
    expect(ids).toHaveLength(50);
    expect(ids[0]).toBe("r51");
    expect(ids[49]).toBe("r2");
    expect(stored().map((e) => e.id)).toEqual(ids);
  });

  it("replaces an entry with the same id where it stands", () => {
    const store = new PipelineActivityStore();
    store.record(entry("a"));
    store.record(entry("b"));
    store.record(entry("a", "again"));
    expect(store.entries().map((e) => [e.id, e.title])).toEqual([
      ["b", "run b"],
      ["a", "again"],
    ]);
  });

  it("drops stored entries without a text id, pipeline id or time stamp", () => {
    localStorage.setItem(
      KEY,
      JSON.stringify([entry("ok"), { ...entry("x"), id: 7 }, { ...entry("y"), pipelineId: null }, { id: "z", pipelineId: "p" }, "text"]),
    );
    expect(new PipelineActivityStore().entries().map((e) => e.id)).toEqual(["ok"]);
  });

  it.each([
    ["invalid JSON", "[{"],
    ["an object", '{"id":"a"}'],
  ])("starts empty from %s", (_, text) => {
    localStorage.setItem(KEY, text);
    expect(new PipelineActivityStore().entries()).toEqual([]);
  });

  it("clears, stores the empty list and notifies; a refused write keeps the memory right", () => {
    const store = new PipelineActivityStore();
    const listener = vi.fn();
    store.subscribe(listener);
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    store.record(entry("a"));
    setItem.mockRestore();
    expect(store.entries().map((e) => e.id)).toEqual(["a"]);
    store.clear();
    expect(store.entries()).toEqual([]);
    expect(stored()).toEqual([]);
    expect(listener).toHaveBeenCalledTimes(2);
    expect(store.getSnapshot()).toBe(2);
  });
});
