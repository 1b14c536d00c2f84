import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { openWelcomeTour, WelcomeTour } from "../shell/tour/WelcomeTour";

const KEY = "corvantix:tourDismissed";

function mount() {
  const setPage = vi.fn();
  const view = render(<WelcomeTour setPage={setPage} />);
  return { setPage, view };
}

const tour = () => screen.queryByRole("dialog", { name: "Welcome tour" });
const title = () => tour()?.querySelector("h2")?.textContent ?? null;
const dots = () => [...document.querySelectorAll(".tour-dot")].map((d) => d.className.replace("tour-dot", "").trim() || "-");
const buttons = () => [...document.querySelectorAll(".tour-actions button")].map((b) => b.textContent);
const click = (name: string | RegExp) => act(() => fireEvent.click(screen.getByRole("button", { name })));

afterEach(() => {
  vi.restoreAllMocks();
});

describe("WelcomeTour", () => {
  it("walks the five steps with Next and Back and ends with Got it", () => {
    mount();
    expect(title()).toBe("Welcome to Corvantix");
    expect([...document.querySelectorAll(".tour-points li")].map((l) => l.textContent)).toEqual([
      "5 quick stops, skip any time",
      "Press Esc to close",
      "Re-open from Settings → Help",
    ]);
    expect(buttons()).toEqual(["Skip tour", "Next (1/5)"]);
    expect(dots()).toEqual(["active", "-", "-", "-", "-"]);
    click("Next (1/5)");
    expect(buttons()).toEqual(["Skip tour", "Back", "Next (2/5)"]);
    click("Next (2/5)");
    click("Next (3/5)");
    expect(title()).toBe("Where to start");
    expect(dots()).toEqual(["done", "done", "done", "active", "-"]);
    click("Back");
    expect(title()).toBe("Safety model");
    click("Next (3/5)");
    click("Next (4/5)");
    expect(title()).toBe("Make it yours");
    expect(buttons()).toEqual(["Skip tour", "Back", "Got it"]);
    click("Got it");
    expect(tour()).toBeNull();
    expect(localStorage.getItem(KEY)).toBe("1");
  });

  it.each([
    ["Skip tour", () => click("Skip tour")],
    ["Escape", () => act(() => fireEvent.keyDown(window, { key: "Escape" }))],
  ])("is dismissed for good by %s", (_how, dismiss) => {
    const first = mount();
    dismiss();
    expect(tour()).toBeNull();
    first.view.unmount();
    mount();
    expect(tour()).toBeNull();
  });

  it("opens the page of a jump button and dismisses", () => {
    const { setPage } = mount();
    click("Next (1/5)");
    click("Next (2/5)");
    click("Next (3/5)");
    const jump = document.querySelector(".tour-goto")!;
    expect(jump.textContent).toBe("Show me Smart Scan →");
    act(() => fireEvent.click(jump));
    expect(setPage).toHaveBeenCalledWith("smart");
    expect(tour()).toBeNull();
    expect(localStorage.getItem(KEY)).toBe("1");
  });

  it("is not shown when the storage cannot be read", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    mount();
    expect(tour()).toBeNull();
  });

  it("hides for this page only when the dismissal cannot be stored", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    const first = mount();
    click("Skip tour");
    expect(tour()).toBeNull();
    first.view.unmount();
    mount();
    expect(title()).toBe("Welcome to Corvantix");
  });

  it("opens again from step 1 when asked, forgetting the dismissal", () => {
    localStorage.setItem(KEY, "1");
    mount();
    expect(tour()).toBeNull();
    act(() => openWelcomeTour());
    expect(title()).toBe("Welcome to Corvantix");
    expect(localStorage.getItem(KEY)).toBeNull();
  });
});
