import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { pushToast, ToastStack } from "../components/toasts";

function shown() {
  return [...document.querySelectorAll(".toast")].map((t) => [t.className, t.textContent]);
}

describe("toasts", () => {
  it.each([
    ["a text alone", () => pushToast("Saved"), "toast toast-success", 3_600],
    ["the kind error", () => pushToast("Scan failed: x", "error"), "toast toast-error", 5_200],
    ["a record without kind", () => pushToast({ title: "T", text: "B" }), "toast toast-success", 3_600],
    ["a record of kind info", () => pushToast({ text: "B", kind: "info" }), "toast toast-info", 3_600],
  ])("shows %s until its timer ends", (_, push, className, ms) => {
    vi.useFakeTimers();
    render(<ToastStack />);
    act(push);
    expect(shown()).toHaveLength(1);
    expect(shown()[0]![0]).toBe(className);
    act(() => vi.advanceTimersByTime(ms - 1));
    expect(shown()).toHaveLength(1);
    act(() => vi.advanceTimersByTime(1));
    expect(shown()).toHaveLength(0);
  });

  it("draws title and body, or the body alone in its own class", () => {
    render(<ToastStack />);
    act(() => {
      pushToast({ title: "Restore point", text: "created", kind: "warning" });
      pushToast("Plain");
    });
    const [titled, plain] = document.querySelectorAll(".toast");
    expect(titled!.querySelector(".toast-title")!.textContent).toBe("Restore point");
    expect(titled!.querySelector(".toast-body")!.className).toBe("toast-body");
    expect(titled!.querySelector(".toast-icon")!.textContent).toBe("!");
    expect(plain!.querySelector(".toast-title")).toBeNull();
    expect(plain!.querySelector(".toast-body")!.className).toBe("toast-body toast-body-only");
    expect(plain!.getAttribute("role")).toBe("status");
  });

  it("shows five toasts at once, in order of arrival", () => {
    render(<ToastStack />);
    act(() => {
      for (let i = 1; i <= 5; i += 1) pushToast(`t${i}`);
    });
    expect(shown().map(([, text]) => text!.replace("✕", "").replace("✓", ""))).toEqual([
      "t1",
      "t2",
      "t3",
      "t4",
      "t5",
    ]);
  });

  it("removes a dismissed toast at once, and its timer does not touch a later one", () => {
    vi.useFakeTimers();
    render(<ToastStack />);
    act(() => pushToast("first"));
    act(() => fireEvent.click(screen.getByRole("button", { name: "Dismiss" })));
    expect(shown()).toHaveLength(0);
    act(() => vi.advanceTimersByTime(3_000));
    act(() => pushToast("second"));
    act(() => vi.advanceTimersByTime(1_000));
    expect(shown()).toHaveLength(1);
  });

  it("loses a toast pushed while no stack is mounted", () => {
    pushToast("nobody sees this");
    render(<ToastStack />);
    expect(shown()).toHaveLength(0);
  });
});
