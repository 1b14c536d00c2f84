import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ConfirmDialog } from "../components/confirm";
import {
  offerRestorePoint,
  RestorePointProgress,
  setRestorePointStatus,
} from "../components/restorePoint";
import { ToastStack } from "../components/toasts";
import { installFakeBridge } from "./fakeBridge";

afterEach(() => setRestorePointStatus(null));

function mount() {
  render(
    <>
      <RestorePointProgress />
      <ToastStack />
      <ConfirmDialog />
    </>,
  );
}

function offer(description: string) {
  let done: boolean | undefined;
  act(() => {
    void offerRestorePoint(description).then((d) => (done = d));
  });
  return () => done;
}

const card = () => document.querySelector(".rp-progress-card");
const toasts = () => [...document.querySelectorAll(".toast")].map((t) => [t.className, t.querySelector(".toast-body")!.textContent]);

describe("offerRestorePoint", () => {
  it("asks with the restore-point texts", () => {
    installFakeBridge();
    mount();
    offer("Corvantix: Apply all tweaks");
    expect(screen.getByRole("heading").textContent).toBe("Create restore point?");
    expect(document.querySelector(".confirm-message")!.textContent).toBe(
      'Create a System Restore point before "Corvantix: Apply all tweaks"? This is a quick safety net; skip if you\'ve already snapshotted. Windows will prompt for admin (UAC) if Corvantix isn\'t already elevated.',
    );
    expect(screen.getByRole("button", { name: "Create" }).className).toBe("btn primary");
    act(() => fireEvent.click(screen.getByRole("button", { name: "Skip" })));
  });

  it("goes ahead at once on Skip, without card, toast or command", async () => {
    const bridge = installFakeBridge();
    mount();
    const done = offer("Corvantix: Harden all");
    act(() => fireEvent.click(screen.getByRole("button", { name: "Skip" })));
    await act(async () => {});
    expect(done()).toBe(true);
    expect(card()).toBeNull();
    expect(toasts()).toEqual([]);
    expect(bridge.transport.invoke).not.toHaveBeenCalled();
  });

  it.each([
    [
      "ok true",
      () => Promise.resolve({ ok: true, message: "Restore point 'X' created.", createdAt: "t" }),
      "rp-progress-card rp-success",
      "Restore point created",
      "X",
      ["toast toast-success", "Restore point 'X' created."],
      900,
    ],
    [
      "ok false",
      () => Promise.resolve({ ok: false, message: "Failed (System Protection may be off for C:\\)" }),
      "rp-progress-card rp-error",
      "Couldn't create restore point",
      "Failed (System Protection may be off for C:\\)",
      ["toast toast-error", "Failed (System Protection may be off for C:\\)"],
      3_200,
    ],
    [
      "a failed command",
      () => Promise.reject("UAC refused"),
      "rp-progress-card rp-error",
      "Couldn't create restore point",
      "UAC refused",
      ["toast toast-error", "Restore point failed: UAC refused"],
      3_200,
    ],
  ])("on %s shows the card and a toast, hides the card later and still goes ahead", async (_, answer, cls, title, sub, toast, hideMs) => {
    vi.useFakeTimers();
    let settle!: () => void;
    const gate = new Promise<void>((resolve) => (settle = resolve));
    const bridge = installFakeBridge((name) => (name === "create_restore_point" ? gate.then(answer) : Promise.resolve(null)));
    mount();
    const done = offer("X");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Create" })));
    expect(card()!.className).toBe("rp-progress-card rp-creating");
    expect(document.querySelector(".rp-progress-title")!.textContent).toBe("Creating restore point…");
    expect(document.querySelector(".rp-progress-sub")!.textContent).toBe("X");
    expect(document.querySelector(".rp-progress-spinner")).not.toBeNull();
    expect(done()).toBeUndefined();

    await act(async () => settle());
    expect(bridge.transport.invoke).toHaveBeenCalledWith("create_restore_point", { description: "X" });
    expect(done()).toBe(true);
    expect(card()!.className).toBe(cls);
    expect(document.querySelector(".rp-progress-title")!.textContent).toBe(title);
    expect(document.querySelector(".rp-progress-sub")!.textContent).toBe(sub);
    expect(document.querySelector(".rp-progress-hint")).toBeNull();
    expect(toasts()).toEqual([toast]);

    act(() => vi.advanceTimersByTime(hideMs - 1));
    expect(card()).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(card()).toBeNull();
  });

  it("drops the hiding timer when a new status comes first, and dismisses an error", () => {
    vi.useFakeTimers();
    render(<RestorePointProgress />);
    act(() => setRestorePointStatus({ phase: "success", description: "A" }));
    act(() => vi.advanceTimersByTime(800));
    act(() => setRestorePointStatus({ phase: "error", description: "B", message: "no" }));
    act(() => vi.advanceTimersByTime(200));
    expect(card()!.className).toBe("rp-progress-card rp-error");
    act(() => fireEvent.click(screen.getByRole("button", { name: "Dismiss" })));
    expect(card()).toBeNull();
  });

  it("shows the current status at once on a card mounted later", () => {
    setRestorePointStatus({ phase: "creating", description: "Later" });
    render(<RestorePointProgress />);
    expect(document.querySelector(".rp-progress-sub")!.textContent).toBe("Later");
  });
});
