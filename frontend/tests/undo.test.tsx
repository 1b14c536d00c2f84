import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { ToastStack } from "../components/toasts";
import { UndoProvider, UndoRibbon, useUndo, type UndoApi, type UndoEntry } from "../components/undo";

function entry(n: number, undo: () => Promise<unknown> = () => Promise.resolve()): UndoEntry {
  return { id: `startup-${n}-1700000000000`, label: `Disabled item ${n}`, undo };
}

function mount() {
  let api!: UndoApi;
  function Grab() {
    api = useUndo();
    return null;
  }
  render(
    <UndoProvider>
      <Grab />
      <UndoRibbon />
      <ToastStack />
    </UndoProvider>,
  );
  return () => api;
}

const toastTexts = () => [...document.querySelectorAll(".toast-body")].map((t) => t.textContent);

describe("undo", () => {
  it("keeps the newest 20 of 25 entries and shows the newest in the ribbon", () => {
    const api = mount();
    act(() => {
      for (let n = 1; n <= 25; n += 1) api().push(entry(n));
    });
    expect(api().stack.map((e) => e.label)).toEqual(
      Array.from({ length: 20 }, (_, i) => `Disabled item ${i + 6}`),
    );
    expect(document.querySelector(".undo-ribbon-label")!.textContent).toBe("Last action: Disabled item 25");
    expect(document.querySelector(".undo-ribbon-count")!.textContent).toBe("20 undoable");
  });

  it("draws no ribbon while empty, and the detail when the newest entry has one", () => {
    const api = mount();
    expect(document.querySelector(".undo-ribbon")).toBeNull();
    act(() => api().push({ ...entry(1), detail: "Run key" }));
    expect(document.querySelector(".undo-ribbon-detail")!.textContent).toBe(" · Run key");
    act(() => fireEvent.click(screen.getByRole("button", { name: "Clear" })));
    expect(document.querySelector(".undo-ribbon")).toBeNull();
  });

  it("undoes one entry for two quick presses, then toasts what it undid", async () => {
    let finish!: () => void;
    const slow = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const api = mount();
    act(() => {
      api().push(entry(1));
      api().push(entry(2, slow));
    });
    const undo = screen.getByRole("button", { name: "Undo" });
    act(() => fireEvent.click(undo));
    act(() => fireEvent.click(undo));
    expect(slow).toHaveBeenCalledTimes(1);
    expect(api().stack.map((e) => e.label)).toEqual(["Disabled item 1"]);
    await act(async () => finish());
    expect(toastTexts()).toEqual(["Undid: Disabled item 2"]);
  });

  it.each([
    [() => Promise.reject(new Error("access denied")), "Undo failed: access denied"],
    [() => Promise.reject("key missing"), "Undo failed: key missing"],
  ])("reports a failed undo and does not put the entry back", async (undo, text) => {
    const api = mount();
    act(() => api().push(entry(1, undo)));
    await act(async () => api().undoLast());
    expect(toastTexts()).toEqual([text]);
    expect(api().stack).toEqual([]);
  });

  it("fails outside the provider", () => {
    const quiet = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => renderHook(() => useUndo())).toThrow("UndoProvider missing");
    quiet.mockRestore();
  });

  it("does nothing on an empty stack", async () => {
    const wrapper = ({ children }: { children: ReactNode }) => <UndoProvider>{children}</UndoProvider>;
    const { result } = renderHook(() => useUndo(), { wrapper });
    await act(async () => result.current.undoLast());
    expect(result.current.stack).toEqual([]);
  });
});
