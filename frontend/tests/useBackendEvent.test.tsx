import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { useBackendEvent } from "../bridge/useBackendEvent";
import { installFakeBridge } from "./fakeBridge";

describe("useBackendEvent", () => {
  it("hands the named event's payloads to the latest handler and stops when left", async () => {
    const bridge = installFakeBridge();
    const seen: unknown[] = [];
    const view = renderHook(({ tag }) => useBackendEvent("scan://progress", (e) => seen.push([tag, e.payload])), {
      initialProps: { tag: "first" },
    });
    await act(async () => {});
    expect(bridge.listenerCount("scan://progress")).toBe(1);

    act(() => bridge.emit("scan://progress", { phase: "started" }));
    view.rerender({ tag: "second" });
    act(() => {
      bridge.emit("scan://progress", { phase: "scanning", items: 7 });
      bridge.emit("pipeline://progress", { phase: "started" });
    });
    expect(seen).toEqual([
      ["first", { phase: "started" }],
      ["second", { phase: "scanning", items: 7 }],
    ]);
    // A new handler does not listen anew.
    expect(bridge.transport.listen).toHaveBeenCalledTimes(1);

    view.unmount();
    expect(bridge.listenerCount("scan://progress")).toBe(0);
  });

  it("calls a stop function that arrives after the component was left", async () => {
    const bridge = installFakeBridge();
    const view = renderHook(() => useBackendEvent("maint://line", () => {}));
    // The stop function arrives a turn after the listen call; the component is gone by then.
    view.unmount();
    await act(async () => {});
    expect(bridge.stops).toHaveLength(1);
    expect(bridge.stops[0]).toHaveBeenCalledTimes(1);
    expect(bridge.listenerCount("maint://line")).toBe(0);
  });

  it("leaves the component without events when listening fails", async () => {
    // No desktop shell: the listen call rejects.
    const view = renderHook(() => useBackendEvent("scan://progress", () => {}));
    await act(async () => {});
    expect(() => view.unmount()).not.toThrow();
  });
});
