import { act, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { AppRoot } from "../shell/AppRoot";
import { installFakeBridge } from "./fakeBridge";

const modules = [
  { id: "chrome-cache", name: "Chrome cache", builtin: true },
  { id: "temp-files", name: "Temporary files", builtin: true },
];

function answering(listModules: () => Promise<unknown>) {
  return installFakeBridge((name) =>
    name === "list_modules" ? listModules() : Promise.reject(`unexpected ${name}`),
  );
}

describe("start page", () => {
  it("lists the module names from list_modules", async () => {
    const { transport } = answering(() => Promise.resolve(modules));
    render(<AppRoot />);
    const items = await screen.findAllByRole("listitem");
    expect(items.map((li) => li.textContent)).toEqual(["Chrome cache", "Temporary files"]);
    expect(transport.invoke).toHaveBeenCalledWith("list_modules", {});
  });

  it("shows the back-end's error text when listing fails", async () => {
    answering(() => Promise.reject("Module catalogue unreadable: C:\\modules"));
    render(<AppRoot />);
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Module catalogue unreadable: C:\\modules",
    );
    expect(screen.queryByRole("listitem")).toBeNull();
  });

  it("shows the last scan progress payload and stops listening when left", async () => {
    const bridge = answering(() => Promise.resolve([]));
    const view = render(<AppRoot />);
    await screen.findByText("No modules.");
    expect(bridge.listenerCount("scan://progress")).toBe(1);

    act(() => {
      bridge.emit("scan://progress", { moduleId: "chrome-cache", phase: "started", items: 0 });
      bridge.emit("scan://progress", { moduleId: "chrome-cache", phase: "scanning", items: 7 });
      bridge.emit("pipeline://progress", { phase: "started" });
    });
    const shown = JSON.parse(screen.getByTestId("scan-progress").textContent ?? "");
    expect(shown).toEqual({ moduleId: "chrome-cache", phase: "scanning", items: 7 });

    view.unmount();
    expect(bridge.listenerCount("scan://progress")).toBe(0);
  });

  it("stops a listener whose stop function arrives after the page was left", async () => {
    const bridge = answering(() => new Promise(() => {}));
    const view = render(<AppRoot />);
    view.unmount();
    await act(async () => {});
    expect(bridge.stops).toHaveLength(1);
    expect(bridge.stops[0]).toHaveBeenCalledTimes(1);
    expect(bridge.listenerCount("scan://progress")).toBe(0);
  });

  it("shows the failure when the page runs without the desktop shell", async () => {
    render(<AppRoot />);
    expect((await screen.findByRole("alert")).textContent).not.toBe("");
  });
});
