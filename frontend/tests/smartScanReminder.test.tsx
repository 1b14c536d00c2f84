import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { REMINDER_CHECK_MS, SmartScanReminder } from "../shell/SmartScanReminder";

const DAY = 86_400_000;
const NOW = Date.parse("2026-03-10T12:00:00Z");

function setup(options: { page?: string; reminder?: string; lastScanDaysAgo?: number; dismissedAt?: string } = {}) {
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval", "Date"] });
  vi.setSystemTime(NOW);
  if (options.reminder !== undefined) {
    localStorage.setItem("corvantix:prefs", JSON.stringify({ smartScanReminder: options.reminder }));
  }
  if (options.lastScanDaysAgo !== undefined) {
    const ranAt = new Date(NOW - options.lastScanDaysAgo * DAY).toISOString();
    localStorage.setItem("corvantix:lastScanSummary", JSON.stringify({ ranAt, totalBytes: 0, totalItems: 0, modules: [] }));
  }
  if (options.dismissedAt !== undefined) localStorage.setItem("corvantix:smartReminderDismissedAt", options.dismissedAt);
  const setPage = vi.fn();
  const view = render(<SmartScanReminder setPage={setPage} currentPage={options.page ?? "junk"} />);
  return { setPage, view };
}

const sub = () => document.querySelector(".smart-reminder-sub")?.textContent ?? null;
/** Moves the clock to `ms` after the start and lets the next periodic check run. */
const checkAt = (ms: number) =>
  act(() => {
    vi.setSystemTime(NOW + ms - REMINDER_CHECK_MS);
    vi.advanceTimersByTime(REMINDER_CHECK_MS);
  });

describe("SmartScanReminder", () => {
  it.each([
    ["weekly by default, 9 days after the last scan", { lastScanDaysAgo: 9 }, "Last scan: 9d ago. Reviewing safe-to-clean items keeps your machine snappy."],
    ["never scanned", { reminder: "weekly" }, "Last scan: never. Reviewing safe-to-clean items keeps your machine snappy."],
    ["monthly, 31 days after", { reminder: "monthly", lastScanDaysAgo: 31 }, "Last scan: 31d ago. Reviewing safe-to-clean items keeps your machine snappy."],
    ["monthly, 9 days after", { reminder: "monthly", lastScanDaysAgo: 9 }, null],
    ["weekly, 6 days after", { lastScanDaysAgo: 6 }, null],
    ["off", { reminder: "off" }, null],
    ["on Smart Scan itself", { page: "smart", lastScanDaysAgo: 9 }, null],
    ["a dismissal 2 days ago counts over an older scan", { lastScanDaysAgo: 9, dismissedAt: String(NOW - 2 * DAY) }, null],
    ["an unreadable dismissal counts as none", { lastScanDaysAgo: 9, dismissedAt: "soon" }, "Last scan: 9d ago. Reviewing safe-to-clean items keeps your machine snappy."],
  ])("%s", (_case, options, expected) => {
    setup(options);
    expect(sub()).toBe(expected);
  });

  it("comes back one interval after a dismissal, at a check", () => {
    setup({ lastScanDaysAgo: 9 });
    act(() => fireEvent.click(screen.getByRole("button", { name: "Dismiss reminder" })));
    expect(sub()).toBeNull();
    expect(localStorage.getItem("corvantix:smartReminderDismissedAt")).toBe(String(NOW));
    checkAt(7 * DAY);
    expect(sub()).toBeNull();
    checkAt(7 * DAY + REMINDER_CHECK_MS);
    expect(sub()).toBe("Last scan: 16d ago. Reviewing safe-to-clean items keeps your machine snappy.");
  });

  it("opens Smart Scan and dismisses; hides on the page change to smart", () => {
    const { setPage, view } = setup({ lastScanDaysAgo: 9 });
    act(() => fireEvent.click(screen.getByRole("button", { name: "Open Smart Scan" })));
    expect(setPage).toHaveBeenCalledWith("smart");
    expect(sub()).toBeNull();

    localStorage.removeItem("corvantix:smartReminderDismissedAt");
    view.rerender(<SmartScanReminder setPage={setPage} currentPage="health" />);
    expect(sub()).not.toBeNull();
    view.rerender(<SmartScanReminder setPage={setPage} currentPage="smart" />);
    expect(sub()).toBeNull();
  });

  it("follows a change of the preference at once", () => {
    setup({ lastScanDaysAgo: 9 });
    localStorage.setItem("corvantix:prefs", JSON.stringify({ smartScanReminder: "off" }));
    act(() => window.dispatchEvent(new Event("corvantix:prefs")));
    expect(sub()).toBeNull();
  });
});
