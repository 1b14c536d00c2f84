import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi, type Mock } from "vitest";
import type { UpdateCheckResult } from "../bridge/types";
import { ToastStack } from "../components/toasts";
import { UpdateHost } from "../screens/updates/UpdateHost";
import { PipelineActivityStore } from "../state/activityFeed";
import { runAutomaticUpdateCheck } from "../screens/updates/updateCheck";
import { installFakeBridge } from "./fakeBridge";
import { deferred } from "./scanFixtures";

type Answer = (args: Record<string, unknown>) => Promise<unknown>;

const DAY = 24 * 60 * 60 * 1000;
const NOW = Date.UTC(2026, 5, 10, 12, 0, 0);

const release = (over: Partial<UpdateCheckResult> = {}): UpdateCheckResult => ({
  available: true,
  latestVersion: "0.6.0",
  currentVersion: "0.5.1",
  notes: "Faster scans.\nFewer prompts.",
  publishedAt: "2026-06-01T08:00:00Z",
  assetUrl: "https://corvantix.app/Corvantix-0.6.0.exe",
  assetName: "Corvantix-0.6.0.exe",
  htmlUrl: "https://github.com/corvantix/corvantix/releases/tag/v0.6.0",
  expectedSha256Url: "https://corvantix.app/Corvantix-0.6.0.exe.sha256",
  ...over,
});

function backend(answers: Record<string, Answer>) {
  const bridge = installFakeBridge((name, args) =>
    answers[name] ? answers[name]!(args) : Promise.reject(`Command ${name} not found`),
  );
  const calls = (cmd: string) =>
    (bridge.transport.invoke as Mock).mock.calls.filter(([n]) => n === cmd).map(([, a]) => a as Record<string, unknown>);
  return { calls };
}

const toasts = () => [...document.querySelectorAll(".toast")].map((t) => t.querySelector(".toast-body")!.textContent);
const settle = () => act(async () => {});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("the automatic check's cadence", () => {
  it.each<[string, Record<string, unknown> | string | null, string | null, boolean]>([
    ["weekly, last check 3 days ago: not due", { updateCheckCadence: "weekly" }, String(NOW - 3 * DAY), false],
    ["weekly, last check 8 days ago: due", { updateCheckCadence: "weekly" }, String(NOW - 8 * DAY), true],
    ["daily, last check 23 hours ago: not due", { updateCheckCadence: "daily" }, String(NOW - 23 * 3_600_000), false],
    ["monthly, 31 days ago: due", { updateCheckCadence: "monthly" }, String(NOW - 31 * DAY), true],
    ["launch checks at every start", { updateCheckCadence: "launch" }, String(NOW - 1000), true],
    ["off never checks", { updateCheckCadence: "off", autoCheckUpdates: true }, null, false],
    ["a stored time that is not a number: due", { updateCheckCadence: "weekly" }, "yesterday", true],
    ["no cadence and auto-check off: never", { autoCheckUpdates: false }, null, false],
    ["no cadence and auto-check on: daily", { autoCheckUpdates: true }, String(NOW - 2 * DAY), true],
    ["nothing stored: daily, not due an hour later", null, String(NOW - 3_600_000), false],
    ["a preferences text that is not JSON: no check", "{not json", null, false],
  ])("%s", async (_label, prefs, lastCheckedAt, checks) => {
    vi.useFakeTimers({ now: NOW });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    if (prefs !== null) localStorage.setItem("corvantix:prefs", typeof prefs === "string" ? prefs : JSON.stringify(prefs));
    if (lastCheckedAt !== null) localStorage.setItem("corvantix:update-check:lastCheckedAt", lastCheckedAt);
    const { calls } = backend({ check_for_updates: async () => release({ available: false }) });
    await runAutomaticUpdateCheck({ alive: () => true, hold: vi.fn() });
    expect(calls("check_for_updates")).toHaveLength(checks ? 1 : 0);
    // The time is stored after every answered check, also one that finds nothing.
    expect(localStorage.getItem("corvantix:update-check:lastCheckedAt")).toBe(checks ? String(NOW) : lastCheckedAt);
    expect(warn.mock.calls.map(([m]) => m)).toEqual(typeof prefs === "string" ? ["Automatic update check failed"] : []);
  });

  it("keeps the old time and warns when the check is rejected", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    localStorage.setItem("corvantix:update-check:lastCheckedAt", "5");
    backend({ check_for_updates: async () => Promise.reject("job failed") });
    await runAutomaticUpdateCheck({ alive: () => true, hold: vi.fn() });
    expect(localStorage.getItem("corvantix:update-check:lastCheckedAt")).toBe("5");
    expect(warn.mock.calls.map(([m]) => m)).toEqual(["Automatic update check failed"]);
  });

  it("holds nothing for the skipped version", async () => {
    localStorage.setItem("corvantix:update:skipped", "0.6.0");
    backend({ check_for_updates: async () => release() });
    const hold = vi.fn();
    await runAutomaticUpdateCheck({ alive: () => true, hold, feed: new PipelineActivityStore() });
    expect(hold).not.toHaveBeenCalled();
    expect(localStorage.getItem("corvantix:update-check:lastSeenVersion")).toBeNull();
  });
});

describe("the announcement of a version", () => {
  it("opens the dialog at each due start but announces the version once", async () => {
    localStorage.setItem("corvantix:prefs", JSON.stringify({ updateCheckCadence: "launch" }));
    const feed = new PipelineActivityStore();
    const { calls } = backend({ check_for_updates: async () => release(), show_os_toast: async () => null });
    render(<ToastStack />);
    for (const start of [1, 2]) {
      const hold = vi.fn();
      await act(() => runAutomaticUpdateCheck({ alive: () => true, hold, feed }));
      expect(hold, `start ${start}`).toHaveBeenCalledWith(release());
    }
    expect(toasts()).toEqual(['Corvantix 0.6.0 available · click "Updates" to install']);
    expect(feed.entries()).toEqual([
      expect.objectContaining({
        id: "update:0.6.0",
        pipelineId: "__update__",
        pipelineName: "Update available",
        title: "Corvantix 0.6.0 available",
        body: "You're on 0.5.1. Open Corvantix to review the changelog and update.",
        kind: "update-available",
        updateVersion: "0.6.0",
      }),
    ]);
    expect(calls("show_os_toast")).toEqual([
      { title: "Corvantix 0.6.0 available", body: "You're on 0.5.1. Open Corvantix to review the changelog and update." },
    ]);
    expect(localStorage.getItem("corvantix:update-check:lastSeenVersion")).toBe("0.6.0");
  });

  it("warns on the console when the Windows notification fails", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    backend({ check_for_updates: async () => release(), show_os_toast: async () => Promise.reject("no toasts") });
    await runAutomaticUpdateCheck({ alive: () => true, hold: vi.fn(), feed: new PipelineActivityStore() });
    await settle();
    expect(warn.mock.calls.map(([m]) => m)).toEqual(["Update notification unavailable"]);
  });

  it("shows nothing when the root left before the answer came", async () => {
    const answer = deferred<UpdateCheckResult>();
    backend({ check_for_updates: () => answer.promise });
    let alive = true;
    const hold = vi.fn();
    const running = runAutomaticUpdateCheck({ alive: () => alive, hold });
    alive = false;
    answer.resolve(release());
    await running;
    expect(hold).not.toHaveBeenCalled();
    expect(localStorage.getItem("corvantix:update-check:lastCheckedAt")).toBeNull();
  });
});

describe("the update dialog", () => {
  function open(answers: Record<string, Answer>, record = release()) {
    vi.useFakeTimers({ now: NOW });
    localStorage.setItem("corvantix:prefs", JSON.stringify({ updateCheckCadence: "off" }));
    const bridge = backend(answers);
    render(
      <>
        <UpdateHost />
        <ToastStack />
      </>,
    );
    act(() => {
      window.dispatchEvent(new CustomEvent("corvantix:update-available", { detail: record }));
    });
    return bridge;
  }
  const dialog = () => document.querySelector(".confirm-modal");
  const button = (name: string) => screen.queryByRole("button", { name }) as HTMLButtonElement | null;

  it("shows the versions, the date, the notes and the release page link", () => {
    open({});
    expect(screen.getByRole("heading").textContent).toBe("Update available - 0.6.0");
    expect(dialog()!.querySelector("p")!.textContent).toBe("You have 0.5.1. Latest is 0.6.0 (published 2026-06-01).");
    expect(dialog()!.querySelector("pre")!.textContent).toBe("Faster scans.\nFewer prompts.");
    expect(screen.getByRole("link", { name: "View on GitHub" })).toBeTruthy();
    expect(document.activeElement).toBe(button("Install now"));
  });

  it("downloads, installs a verified file and asks to quit 1.5 s later", async () => {
    const { calls } = open({
      download_update: async () => ({ ok: true, localPath: "C:\\Temp\\c.exe", bytes: 9, message: "", verified: true, sha256: "ab" }),
      install_update: async () => ({ ok: true, message: "Installer launched." }),
      quit_for_update: async () => null,
    });
    act(() => fireEvent.click(button("Install now")!));
    expect(button("Downloading…")!.disabled).toBe(true);
    expect(button("Later")!.disabled).toBe(true);
    await settle();
    expect(calls("download_update")).toEqual([
      { assetUrl: release().assetUrl, assetName: "Corvantix-0.6.0.exe", expectedSha256Url: release().expectedSha256Url },
    ]);
    expect(calls("install_update")).toEqual([{ localPath: "C:\\Temp\\c.exe" }]);
    expect(button("Installing…")!.disabled).toBe(true);
    expect(dialog()!.textContent).toContain("Launching installer…");
    expect(toasts()).toEqual(["Installer launched. App will exit."]);
    // A busy dialog ignores its backdrop.
    act(() => {
      fireEvent.mouseDown(document.querySelector(".confirm-backdrop")!);
      fireEvent.click(document.querySelector(".confirm-backdrop")!);
    });
    expect(dialog()).not.toBeNull();
    act(() => vi.advanceTimersByTime(1499));
    expect(calls("quit_for_update")).toHaveLength(0);
    act(() => vi.advanceTimersByTime(1));
    expect(calls("quit_for_update")).toHaveLength(1);
  });

  it("closes the window when the quit request fails", async () => {
    const { calls } = open({
      download_update: async () => ({ ok: true, localPath: "C:\\Temp\\c.exe", bytes: 9, message: "", verified: true, sha256: "ab" }),
      install_update: async () => ({ ok: true, message: "" }),
      quit_for_update: async () => Promise.reject("no"),
      "window:close": async () => null,
    });
    act(() => fireEvent.click(button("Install now")!));
    await settle();
    await act(async () => vi.advanceTimersByTime(1500));
    expect(calls("window:close")).toHaveLength(1);
  });

  it.each<[string, Partial<UpdateCheckResult>, string]>([
    ["a checksum that did not load", {}, "The publisher's checksum file did not load. The installer was downloaded but its integrity could not be confirmed."],
    ["no checksum published", { expectedSha256Url: "" }, "This release does not publish a SHA-256 checksum. The installer was downloaded but its integrity could not be confirmed."],
  ])("an unverified download (%s) is never installed", async (_label, over, text) => {
    const { calls } = open(
      { download_update: async () => ({ ok: true, localPath: "C:\\Temp\\c.exe", bytes: 9, message: "", verified: false, sha256: "9f86d0" }) },
      release(over),
    );
    act(() => fireEvent.click(button("Install now")!));
    await settle();
    const box = document.querySelector(".update-unverified")!;
    expect(box.querySelector("strong")!.textContent).toBe("⚠️ Could not verify integrity");
    expect(box.querySelector("p")!.textContent).toBe(text);
    expect(box.querySelector("code")!.textContent).toBe("SHA-256: 9f86d0");
    expect([...dialog()!.querySelectorAll("button")].map((b) => b.textContent)).toEqual(["Skip this version", "Later"]);
    expect(calls("install_update")).toHaveLength(0);
    act(() => fireEvent.click(button("Skip this version")!));
    expect(localStorage.getItem("corvantix:update:skipped")).toBe("0.6.0");
    expect(dialog()).toBeNull();
  });

  it.each<[string, Answer, Answer | undefined, string]>([
    ["a refused download with an empty message", async () => ({ ok: false, message: "" }), undefined, "Download failed"],
    ["a refused download", async () => ({ ok: false, message: "SHA-256 mismatch: expected aa got bb" }), undefined, "SHA-256 mismatch: expected aa got bb"],
    ["a rejected download", async () => Promise.reject("join error"), undefined, "join error"],
    [
      "an installer that did not start, without a message",
      async () => ({ ok: true, localPath: "C:\\x.exe", verified: true, sha256: "a" }),
      async () => ({ ok: false, message: "" }),
      "Installer launch failed",
    ],
    [
      "a rejected install",
      async () => ({ ok: true, localPath: "C:\\x.exe", verified: true, sha256: "a" }),
      async () => Promise.reject({ message: "worker gone" }),
      "worker gone",
    ],
  ])("%s ends in the error state, from which Install now retries", async (_label, download, install, shown) => {
    const { calls } = open({ download_update: download, ...(install && { install_update: install }) });
    act(() => fireEvent.click(button("Install now")!));
    await settle();
    expect(dialog()!.querySelector(".update-error")!.textContent).toBe(shown);
    expect(button("Install now")!.disabled).toBe(false);
    act(() => fireEvent.click(button("Install now")!));
    await settle();
    expect(calls("download_update")).toHaveLength(2);
  });

  it("cannot install a record without an installer, and closes on Later, Escape and the backdrop", () => {
    open({}, release({ assetUrl: "" }));
    expect(button("Install now")!.disabled).toBe(true);
    act(() => fireEvent.click(button("Later")!));
    expect(dialog()).toBeNull();
    act(() => {
      window.dispatchEvent(new CustomEvent("corvantix:update-available", { detail: release() }));
    });
    act(() => fireEvent.click(dialog()!));
    expect(dialog()).not.toBeNull();
    act(() => fireEvent.keyDown(window, { key: "Escape" }));
    expect(dialog()).toBeNull();
    act(() => {
      window.dispatchEvent(new CustomEvent("corvantix:update-available", { detail: release() }));
    });
    act(() => {
      fireEvent.mouseDown(document.querySelector(".confirm-backdrop")!);
      fireEvent.click(document.querySelector(".confirm-backdrop")!);
    });
    expect(dialog()).toBeNull();
    expect(localStorage.getItem("corvantix:update:skipped")).toBeNull();
  });

  it("opens 1.5 s after the first display when the due check finds a release", async () => {
    vi.useFakeTimers({ now: NOW });
    localStorage.setItem("corvantix:update-check:lastSeenVersion", "0.6.0");
    const { calls } = backend({ check_for_updates: async () => release() });
    render(<UpdateHost />);
    await act(async () => vi.advanceTimersByTime(1499));
    expect(calls("check_for_updates")).toHaveLength(0);
    await act(async () => vi.advanceTimersByTime(1));
    expect(calls("check_for_updates")).toHaveLength(1);
    expect(screen.getByRole("heading").textContent).toBe("Update available - 0.6.0");
  });
});
