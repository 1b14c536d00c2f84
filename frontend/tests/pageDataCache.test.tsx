import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { PageDataCache, watchPageData } from "../bridge/pageDataCache";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function clockAt(start: number) {
  const clock = { time: start, now: () => clock.time };
  return clock;
}

const KEY = "page:drivers";

describe("PageDataCache.load", () => {
  it("shows loading on a first load and refreshing over data, and notifies each step", async () => {
    const cache = new PageDataCache();
    const seen: Array<[boolean, boolean, unknown]> = [];
    cache.subscribe(KEY, () => {
      const e = cache.getEntry(KEY);
      seen.push([e.loading, e.refreshing, e.data]);
    });
    await cache.load(KEY, () => Promise.resolve(["a"]));
    await cache.load(KEY, () => Promise.resolve(["a", "b"]));
    expect(seen).toEqual([
      [true, false, null],
      [false, false, ["a"]],
      [false, true, ["a"]],
      [false, false, ["a", "b"]],
    ]);
  });

  it.each(["older ends last", "older ends first"])(
    "lets the load started last win when the %s",
    async (order) => {
      const cache = new PageDataCache();
      const older = deferred<string>();
      const newer = deferred<string>();
      const olderDone = cache.load(KEY, () => older.promise);
      const newerDone = cache.load(KEY, () => newer.promise);
      if (order === "older ends last") {
        newer.resolve("new");
        await newerDone;
        older.resolve("old");
      } else {
        older.resolve("old");
        await olderDone;
        expect(cache.getEntry(KEY)).toMatchObject({ data: null, loading: true });
        newer.resolve("new");
      }
      await expect(olderDone).resolves.toBe("old");
      await expect(newerDone).resolves.toBe("new");
      expect(cache.getEntry(KEY)).toMatchObject({
        data: "new",
        loading: false,
        refreshing: false,
        inflight: null,
      });
    },
  );

  it("keeps the old data beside the error of a failed reload", async () => {
    const clock = clockAt(5_000);
    const cache = new PageDataCache(clock.now);
    await cache.load(KEY, () => Promise.resolve(["oem1.inf"]));
    clock.time = 9_000;
    await expect(cache.load(KEY, () => Promise.reject("pnputil failed"))).rejects.toBe(
      "pnputil failed",
    );
    expect(cache.getEntry(KEY)).toMatchObject({
      data: ["oem1.inf"],
      loading: false,
      refreshing: false,
      error: "pnputil failed",
      errorAt: 9_000,
      loadedAt: 5_000,
    });
  });

  it("records a loader that throws at once like a failed load", async () => {
    const cache = new PageDataCache();
    await expect(
      cache.load(KEY, () => {
        throw new Error("no bridge");
      }),
    ).rejects.toThrow("no bridge");
    expect(cache.getEntry(KEY)).toMatchObject({ error: "no bridge", loading: false });
  });

  it("clears the error when a new load starts and when it succeeds", async () => {
    const cache = new PageDataCache();
    await cache.load(KEY, () => Promise.reject("first")).catch(() => {});
    const next = deferred<number>();
    const done = cache.load(KEY, () => next.promise);
    expect(cache.getEntry(KEY).error).toBeNull();
    next.resolve(1);
    await done;
    expect(cache.getEntry(KEY)).toMatchObject({ data: 1, error: null, errorAt: null });
  });
});

describe("PageDataCache.setData", () => {
  it("replaces the data, by value or from the old data, and drops a load in flight", async () => {
    const cache = new PageDataCache();
    await cache.load(KEY, () => Promise.resolve([1, 2]));
    const pending = deferred<number[]>();
    const done = cache.load(KEY, () => pending.promise);
    cache.setData<number[]>(KEY, (old) => [...(old ?? []), 3]);
    pending.resolve([9]);
    await done;
    expect(cache.getEntry(KEY).data).toEqual([1, 2, 3]);
    cache.setData(KEY, [7]);
    expect(cache.getEntry(KEY).data).toEqual([7]);
  });

  it("lets a key emptied during a dropped load load by itself again", async () => {
    const cache = new PageDataCache();
    const pending = deferred<string>();
    const done = cache.load(KEY, () => pending.promise);
    cache.setData(KEY, null);
    pending.resolve("late");
    await done;
    expect(cache.getEntry(KEY).data).toBeNull();
    expect(cache.needsLoad(KEY)).toBe(true);
  });
});

describe("watchPageData", () => {
  it.each([
    [10_000, 0],
    [30_000, 0],
    [30_001, 1],
  ])(
    "after a load that failed %d ms ago, opening the screen calls the back-end %d times",
    async (elapsed, calls) => {
      const clock = clockAt(100_000);
      const cache = new PageDataCache(clock.now);
      await cache.load(KEY, () => Promise.reject("Access is denied.")).catch(() => {});
      clock.time += elapsed;
      const loader = vi.fn(() => Promise.resolve(["oem3.inf"]));
      const { result } = renderHook(() => watchPageData(KEY, loader, cache));
      if (calls === 0) expect(result.current.error).toBe("Access is denied.");
      await waitFor(() => expect(loader).toHaveBeenCalledTimes(calls));
      if (calls === 1) await waitFor(() => expect(result.current.data).toEqual(["oem3.inf"]));
    },
  );

  it("shows a key another screen loaded at once, without loading it again", async () => {
    const cache = new PageDataCache();
    const first = vi.fn(() => Promise.resolve(["startup-a"]));
    const one = renderHook(() => watchPageData("page:startup", first, cache));
    await waitFor(() => expect(one.result.current.data).toEqual(["startup-a"]));

    const second = vi.fn(() => Promise.resolve(["other"]));
    const two = renderHook(() => watchPageData("page:startup", second, cache));
    expect(two.result.current.data).toEqual(["startup-a"]);
    expect(second).not.toHaveBeenCalled();
    expect(first).toHaveBeenCalledTimes(1);
  });

  it("redraws on reload and on a local replacement", async () => {
    const cache = new PageDataCache();
    let answer = ["a"];
    const loader = vi.fn(() => Promise.resolve(answer));
    const { result } = renderHook(() => watchPageData<string[]>("page:drift", loader, cache));
    await waitFor(() => expect(result.current.data).toEqual(["a"]));

    answer = ["a", "b"];
    const next = deferred<void>();
    act(() => {
      result.current.reload().then(() => next.resolve());
    });
    expect(result.current.refreshing).toBe(true);
    await act(() => next.promise);
    expect(result.current).toMatchObject({ data: ["a", "b"], refreshing: false });

    act(() => result.current.setData((old) => (old ?? []).filter((x) => x !== "a")));
    expect(result.current.data).toEqual(["b"]);
    expect(loader).toHaveBeenCalledTimes(2);
  });

  it("does not report a failed automatic load beyond the entry", async () => {
    const cache = new PageDataCache();
    const { result } = renderHook(() =>
      watchPageData("page:bloatware", () => Promise.reject("Get-AppxPackage failed"), cache),
    );
    await waitFor(() => expect(result.current.error).toBe("Get-AppxPackage failed"));
    expect(result.current.loading).toBe(false);
  });
});
