import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { Dropdown } from "../components/Dropdown";
import { resolveRoute } from "../shell/routes";
import { CheatSheet } from "../shell/shortcuts/CheatSheet";
import { pageHotkeys } from "../shell/shortcuts/shortcutSections";

/** The global handler over a page with a filter row, a text area, a dropdown and a button. */
function setup(options: { filterField?: boolean } = {}) {
  const setPage = vi.fn();
  const openPalette = vi.fn();
  render(
    <>
      <CheatSheet setPage={setPage} openPalette={openPalette} />
      {options.filterField !== false && (
        <div className="filter-row">
          <input aria-label="Filter" defaultValue="chrome" />
        </div>
      )}
      <textarea aria-label="Notes" />
      <Dropdown value="a" onChange={() => {}} options={[{ value: "a", label: "Alpha" }, { value: "b", label: "Beta" }]} title="Pick" />
      <button type="button">Plain</button>
    </>,
  );
  return { setPage, openPalette };
}

/** A key press aimed at `target` (the body when absent); answers the event to read `defaultPrevented`. */
function press(key: string, init: KeyboardEventInit = {}, target: Element = document.activeElement ?? document.body) {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

const sheet = () => screen.queryByRole("dialog", { name: "Keyboard shortcuts" });
const field = () => screen.getByLabelText("Filter") as HTMLInputElement;
const notes = () => screen.getByLabelText("Notes") as HTMLTextAreaElement;

describe("the global keys", () => {
  it("opens the palette with Ctrl+K or Meta+K in either case, also from a text field that keeps its text", () => {
    const { openPalette } = setup();
    field().focus();
    expect(press("k", { ctrlKey: true }).defaultPrevented).toBe(true);
    expect(press("K", { metaKey: true }).defaultPrevented).toBe(true);
    expect(openPalette).toHaveBeenCalledTimes(2);
    expect(field().value).toBe("chrome");
  });

  it.each([
    ["Ctrl+/ toggles the sheet from a text field", "/", { ctrlKey: true }, true, true],
    ["? toggles the sheet outside a text field", "?", {}, false, true],
    ["? typed into a text field is a character", "?", {}, true, false],
  ])("%s", (_rule, key, init, inField, toggles) => {
    setup();
    if (inField) notes().focus();
    const first = press(key, init);
    expect(first.defaultPrevented).toBe(toggles);
    expect(sheet() !== null).toBe(toggles);
    press(key, init, inField ? notes() : document.body);
    expect(sheet()).toBeNull();
  });

  it("closes the sheet on Escape and takes the focus from the focused element", () => {
    setup();
    press("?");
    screen.getByRole("button", { name: "Plain" }).focus();
    const escape = press("Escape");
    expect(sheet()).toBeNull();
    expect(document.activeElement).toBe(document.body);
    // Not consumed: an open dialog still closes on it.
    expect(escape.defaultPrevented).toBe(false);
  });

  it("leaves the focus on a dropdown's trigger after Escape closed its list", () => {
    setup();
    const trigger = screen.getByRole("button", { name: /Alpha/ });
    act(() => fireEvent.click(trigger));
    expect(screen.getByRole("listbox")).not.toBeNull();
    press("Escape");
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });

  it("focuses the filter field with / and selects its text; without one the key goes on", () => {
    setup();
    expect(press("/").defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(field());
    expect([field().selectionStart, field().selectionEnd]).toEqual([0, "chrome".length]);
    document.body.replaceChildren();
    const none = press("/", {}, document.body);
    expect(none.defaultPrevented).toBe(false);
  });

  it("does not take / from a text field", () => {
    setup();
    notes().focus();
    expect(press("/").defaultPrevented).toBe(false);
    expect(document.activeElement).toBe(notes());
  });

  it.each([
    ["1", "smart"],
    ["3", "ai-insights"],
    ["7", "drift"],
    ["9", "settings"],
  ])("opens the page of Ctrl+%s", (digit, page) => {
    const { setPage } = setup();
    expect(press(digit, { ctrlKey: true }).defaultPrevented).toBe(true);
    expect(setPage).toHaveBeenCalledWith(page);
  });

  it("ignores Ctrl+digit while typing in a text field", () => {
    const { setPage } = setup();
    field().focus();
    expect(press("5", { ctrlKey: true }).defaultPrevented).toBe(false);
    expect(setPage).not.toHaveBeenCalled();
  });

  it("names a page that the router knows for every hotkey", () => {
    expect(pageHotkeys).toHaveLength(9);
    for (const { page } of pageHotkeys) expect(resolveRoute(page), page).not.toBeNull();
  });
});

describe("the cheat sheet", () => {
  it("lists its sections with the keys drawn as keyboard keys and the footer", () => {
    setup();
    press("?");
    const dialog = sheet()!;
    const groups = [...dialog.querySelectorAll(".cheatsheet-group")].map((g) => [
      g.querySelector("h3")!.textContent,
      g.querySelectorAll("li").length,
    ]);
    expect(groups).toEqual([
      ["Navigation", 5],
      ["Pages", 9],
      ["Scanning", 1],
      ["Lists", 3],
    ]);
    const first = dialog.querySelector(".cheatsheet-item")!;
    expect([...first.querySelectorAll(".cheatsheet-keys kbd")].map((k) => k.textContent)).toEqual(["Ctrl", "K"]);
    expect(first.querySelector(".cheatsheet-label")!.textContent).toBe("Open command palette");
    expect(dialog.querySelector(".cheatsheet-foot")!.textContent).toBe("Press Esc to close · Ctrl+/ or ? to reopen");
  });

  it("closes by its close button and by a backdrop click, not by a click inside", () => {
    setup();
    press("?");
    act(() => fireEvent.click(sheet()!));
    expect(sheet()).not.toBeNull();
    act(() => fireEvent.click(document.querySelector(".cheatsheet-backdrop")!));
    expect(sheet()).toBeNull();
    press("?");
    act(() => fireEvent.click(within(sheet()!).getByRole("button", { name: "Close" })));
    expect(sheet()).toBeNull();
  });
});
