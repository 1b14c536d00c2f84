import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { ElevationBanner, resetElevationAnswer } from "../components/ElevationBanner";
import { installFakeBridge } from "./fakeBridge";

afterEach(resetElevationAnswer);

const banner = () => document.querySelector(".elevation-banner");

describe("ElevationBanner", () => {
  it("asks once for two screens visited one after the other, and shows the reason", async () => {
    const bridge = installFakeBridge(() => Promise.resolve(false));
    const first = render(<ElevationBanner reason="Removing drivers needs admin." />);
    await act(async () => {});
    expect(banner()!.className).toBe("elevation-banner");
    expect(document.querySelector(".elevation-banner-title")!.textContent).toBe(
      "Administrator required for some actions",
    );
    expect(document.querySelector(".elevation-banner-body")!.textContent).toBe(
      "Removing drivers needs admin. Privileged actions will trigger a UAC prompt the first time they run, so you don't have to relaunch Corvantix.",
    );
    first.unmount();
    render(<ElevationBanner reason="Tweaks." className="elevation-banner-danger" />);
    await act(async () => {});
    expect(banner()!.className).toBe("elevation-banner elevation-banner-danger");
    expect(bridge.transport.invoke).toHaveBeenCalledTimes(1);
    expect(bridge.transport.invoke).toHaveBeenCalledWith("is_elevated", {});
  });

  it("draws nothing when elevated, nor while the answer is unknown", async () => {
    let answer!: (v: boolean) => void;
    installFakeBridge(() => new Promise((resolve) => (answer = resolve)));
    render(
      <>
        <ElevationBanner reason="a" />
        <ElevationBanner reason="b" />
      </>,
    );
    expect(banner()).toBeNull();
    await act(async () => answer(true));
    expect(banner()).toBeNull();
  });

  it("stays hidden after a failed question, and the next banner asks again", async () => {
    let calls = 0;
    installFakeBridge(() => (++calls === 1 ? Promise.reject("no") : Promise.resolve(false)));
    const first = render(<ElevationBanner reason="a" />);
    await act(async () => {});
    expect(banner()).toBeNull();
    first.unmount();
    render(<ElevationBanner reason="a" />);
    await act(async () => {});
    expect(calls).toBe(2);
    expect(banner()).not.toBeNull();
  });
});
