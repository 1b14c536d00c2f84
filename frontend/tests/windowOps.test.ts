import { afterEach, describe, expect, it } from "vitest";
import { DRAG_REGION_ATTR, installDragRegions, windowOps } from "../bridge/windowOps";
import { installFakeBridge } from "./fakeBridge";

let stop: () => void = () => {};
afterEach(() => {
  stop();
  document.body.innerHTML = "";
});

function press(target: Element, init: MouseEventInit = {}) {
  target.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0, detail: 1, ...init }));
}

describe("window operations", () => {
  it.each([
    ["minimize", () => windowOps.minimize(), "window:minimize", {}],
    ["toggleMaximize", () => windowOps.toggleMaximize(), "window:toggle_maximize", {}],
    ["close", () => windowOps.close(), "window:close", {}],
    ["startDragging", () => windowOps.startDragging(), "window:start_dragging", {}],
    ["drawn", () => windowOps.drawn(), "window:drawn", {}],
    ["isMaximized", () => windowOps.isMaximized(), "window:is_maximized", {}],
    ["setDecorations", () => windowOps.setDecorations(false), "window:set_decorations", { decorations: false }],
  ])("%s sends %s", async (_, call, name, args) => {
    const bridge = installFakeBridge();
    await call();
    expect(bridge.transport.invoke).toHaveBeenCalledWith(name, args);
  });
});

describe("drag regions", () => {
  function setup() {
    const bridge = installFakeBridge();
    document.body.innerHTML = `
      <div id="bar" ${DRAG_REGION_ATTR}>
        <span id="dot"></span>
        <span id="name" ${DRAG_REGION_ATTR}>Corvantix</span>
        <button id="btn" ${DRAG_REGION_ATTR}>x</button>
      </div>`;
    stop = installDragRegions();
    const sent = () => bridge.transport.invoke.mock.calls.map(([name]) => name);
    return { sent, el: (id: string) => document.getElementById(id)! };
  }

  it.each([
    ["the marked bar", "bar", {}, ["window:start_dragging"]],
    ["a marked child", "name", {}, ["window:start_dragging"]],
    ["a double press", "name", { detail: 2 }, ["window:toggle_maximize"]],
    ["an unmarked child", "dot", {}, []],
    ["a marked button", "btn", {}, []],
    ["the right button", "bar", { button: 2 }, []],
  ])("a press on %s sends %j", (_, id, init, expected) => {
    const { sent, el } = setup();
    press(el(id), init);
    expect(sent()).toEqual(expected);
  });

  it("stops when removed", () => {
    const { sent, el } = setup();
    stop();
    press(el("bar"));
    expect(sent()).toEqual([]);
  });
});
