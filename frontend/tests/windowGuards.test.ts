import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installWindowGuards } from "../windowGuards";

let remove: () => void;
beforeEach(() => {
  remove = installWindowGuards(window);
});
afterEach(() => {
  remove();
  document.body.innerHTML = "";
});

function mount(html: string): Element {
  document.body.innerHTML = html;
  return document.body.querySelector("[data-target]") ?? document.body.firstElementChild!;
}

function dispatch(target: EventTarget, type: string): boolean {
  const event = new Event(type, { bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event.defaultPrevented;
}

describe("context menu", () => {
  it.each([
    ["a button", "<button>Scan</button>", true],
    ["a plain element", "<div><span data-target>Size</span></div>", true],
    ["a checkbox", '<input type="checkbox">', true],
    ["a text field", '<input type="text">', false],
    ["an input without type", "<input>", false],
    ["a search field", '<input type="search">', false],
    ["a multi-line text field", "<textarea></textarea>", false],
    ["an editable element", '<div contenteditable="true"><b data-target>x</b></div>', false],
    ["an element made non-editable", '<div contenteditable="false" data-target>x</div>', true],
  ])("on %s: suppressed is %s", (_label, html, suppressed) => {
    expect(dispatch(mount(html), "contextmenu")).toBe(suppressed);
  });

  it("is suppressed when the request has no target element", () => {
    expect(dispatch(window, "contextmenu")).toBe(true);
  });
});

describe("drag start", () => {
  it.each([
    ["an image", '<img src="/brand.png" alt="">', true],
    ["a link", '<a href="#/junk">Junk</a>', true],
    ['draggable="false"', '<div draggable="false">x</div>', true],
    ['draggable="true"', '<div draggable="true">x</div>', false],
  ])("on %s: cancelled is %s", (_label, html, cancelled) => {
    expect(dispatch(mount(html), "dragstart")).toBe(cancelled);
  });

  it("leaves a dragged text selection alone", () => {
    const text = mount("<p>Some text</p>").firstChild!;
    expect(dispatch(text, "dragstart")).toBe(false);
  });

  it("stops guarding once removed", () => {
    remove();
    expect(dispatch(mount("<img alt=''>"), "dragstart")).toBe(false);
    remove = installWindowGuards(window);
  });
});
