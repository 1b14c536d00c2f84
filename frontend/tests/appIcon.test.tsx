import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { AppIcon, resetAppIconCache, tileHue, tileLetter } from "../components/AppIcon";
import { installFakeBridge } from "./fakeBridge";

afterEach(resetAppIconCache);

/** A bridge whose icon answers the test settles one by one. */
function pendingIcons() {
  const pending = new Map<string, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
  let inFlight = 0;
  let maxInFlight = 0;
  const bridge = installFakeBridge((name, args) => {
    if (name !== "app_icon_for") return Promise.resolve(null);
    inFlight += 1;
    maxInFlight = Math.max(maxInFlight, inFlight);
    return new Promise((resolve, reject) => {
      pending.set(args.path as string, {
        resolve: (v) => {
          inFlight -= 1;
          resolve(v);
        },
        reject: (e) => {
          inFlight -= 1;
          reject(e);
        },
      });
    });
  });
  return { bridge, pending, max: () => maxInFlight };
}

describe("tile letter and hue", () => {
  it.each([
    [" zoom", "Z"],
    ["", "?"],
    ["   ", "?"],
    ["édition", "É"],
  ])("%j shows %j", (name, letter) => {
    expect(tileLetter(name)).toBe(letter);
  });

  it.each([
    // h = h*31 + unit, signed 32 bits, |h| mod 360
    ["A", 65],
    ["?", 63],
    ["", 63],
    ["ab", (97 * 31 + 98) % 360],
    // overflows 32 bits to a negative h, whose absolute value is taken
    ["Google Chrome", 103],
    ["Microsoft Edge", 31],
  ])("%j has hue %d", (name, hue) => {
    expect(tileHue(name)).toBe(hue);
  });
});

describe("AppIcon", () => {
  it("shows the tile without a path and asks nothing", () => {
    const bridge = installFakeBridge();
    render(<AppIcon path={null} name="zoom" size={24} />);
    const tile = document.querySelector(".app-icon.app-icon-fallback") as HTMLElement;
    expect(tile.textContent).toBe("Z");
    expect(tile.getAttribute("aria-hidden")).toBe("true");
    expect(tile.style.width).toBe("24px");
    expect(bridge.transport.invoke).not.toHaveBeenCalled();
  });

  it("keeps at most four loads in flight, asks once per path, and shows each outcome", async () => {
    const { bridge, pending, max } = pendingIcons();
    const paths = ["C:\\a.exe", "C:\\b.exe", "C:\\c.exe", "C:\\d.exe", "C:\\e.exe", "C:\\f.exe"];
    render(
      <>
        {paths.map((p) => (
          <AppIcon key={p} path={p} name={p.slice(3)} />
        ))}
        <AppIcon path={"C:\\a.exe"} name="again" />
      </>,
    );
    await act(async () => {});
    expect(pending.size).toBe(4);
    expect(document.querySelectorAll("img.app-icon")).toHaveLength(0);
    expect(document.querySelectorAll(".app-icon-fallback")).toHaveLength(7);

    await act(async () => pending.get("C:\\a.exe")!.resolve("data:image/png;base64,AAAA"));
    await act(async () => pending.get("C:\\b.exe")!.reject(new Error("boom")));
    expect(pending.size).toBe(6); // e and f started as slots freed
    await act(async () => {
      for (const p of paths.slice(2)) pending.get(p)!.resolve(null);
    });

    expect(max()).toBe(4);
    const calls = bridge.transport.invoke.mock.calls.map((c) => (c[1] as { path: string }).path);
    expect(calls).toEqual(paths); // first in, first out, "a" not asked twice
    const images = document.querySelectorAll("img.app-icon");
    expect(images).toHaveLength(2); // both icons of a.exe
    expect(images[0]!.getAttribute("alt")).toBe("");
    expect(images[0]!.getAttribute("width")).toBe("32");
    expect(document.querySelectorAll(".app-icon-fallback")).toHaveLength(5);
  });

  it("never retries a failure and shows a cached outcome at once", async () => {
    const { bridge, pending } = pendingIcons();
    const first = render(<AppIcon path={"C:\\x.exe"} name="x" />);
    await act(async () => {});
    await act(async () => pending.get("C:\\x.exe")!.reject(new Error("gone")));
    first.unmount();
    render(<AppIcon path={"C:\\x.exe"} name="x" />);
    await act(async () => {});
    expect(bridge.transport.invoke).toHaveBeenCalledTimes(1);
    expect(document.querySelector(".app-icon-fallback")!.textContent).toBe("X");
  });

  it("follows a change of path to the new path's outcome", async () => {
    const { pending } = pendingIcons();
    const view = render(<AppIcon path={"C:\\one.exe"} name="one" />);
    await act(async () => {});
    view.rerender(<AppIcon path={"C:\\two.exe"} name="two" />);
    await act(async () => {});
    await act(async () => pending.get("C:\\one.exe")!.resolve("data:image/png;base64,ONE"));
    expect(document.querySelector("img")).toBeNull(); // the old path's outcome is not shown
    await act(async () => pending.get("C:\\two.exe")!.resolve("data:image/png;base64,TWO"));
    expect(document.querySelector("img")!.getAttribute("src")).toBe("data:image/png;base64,TWO");
  });
});
