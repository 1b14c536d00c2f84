import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ScanResult } from "../bridge/types";
import { ToastStack } from "../components/toasts";
import { ScanRegistry } from "../state/scanRegistry";
import { CommandPalette } from "../shell/palette/CommandPalette";
import { paletteEntries, scorePaletteEntry } from "../shell/palette/paletteEntries";
import { resolveRoute } from "../shell/routes";
import { installFakeBridge } from "./fakeBridge";
import { deferred } from "./scanFixtures";

type Answer = (args: Record<string, unknown>) => Promise<unknown>;

function setup(options: { query?: string; answers?: Record<string, Answer> } = {}) {
  const scans = new Map<string, ReturnType<typeof deferred<ScanResult>>>();
  const registry = new ScanRegistry({
    runScan: vi.fn((id: string) => {
      const d = deferred<ScanResult>();
      scans.set(id, d);
      return d.promise;
    }),
    cancelScan: vi.fn(() => Promise.resolve(true)),
  });
  const bridge = installFakeBridge((name, args) => options.answers?.[name]?.(args) ?? Promise.resolve(null));
  const setPage = vi.fn();
  const onClose = vi.fn();
  const reloadModuleList = vi.fn();
  const view = render(
    <>
      <CommandPalette
        open
        initialQuery={options.query}
        onClose={onClose}
        setPage={setPage}
        reloadModuleList={reloadModuleList}
        registry={registry}
      />
      <ToastStack />
    </>,
  );
  return { registry, scans, bridge, setPage, onClose, reloadModuleList, view };
}

const input = () => screen.getByRole("combobox") as HTMLInputElement;
const type = (text: string) => act(() => fireEvent.change(input(), { target: { value: text } }));
const press = (key: string) => {
  let event!: KeyboardEvent;
  act(() => {
    event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true });
    input().dispatchEvent(event);
  });
  return event;
};
const labels = () => [...document.querySelectorAll(".cp-row-label")].map((e) => e.textContent);
const activeLabel = () => document.querySelector(".cp-row.active .cp-row-label")?.textContent ?? null;
const groupLabels = () => [...document.querySelectorAll(".cp-group-label")].map((e) => e.textContent);
const toasts = () =>
  [...document.querySelectorAll(".toast")].map((t) => [t.className.replace("toast toast-", ""), t.querySelector(".toast-body")!.textContent]);
const settle = () => act(async () => {});

describe("the palette's table", () => {
  it("reaches a page for every Go to entry and a module page for every scan", () => {
    expect(paletteEntries).toHaveLength(58);
    expect(new Set(paletteEntries.map((e) => e.id)).size).toBe(58);
    for (const entry of paletteEntries) {
      const target = entry.run.kind === "page" ? entry.run.page : entry.run.kind === "scan" ? entry.run.moduleId : null;
      if (target !== null) expect(resolveRoute(target), entry.id).not.toBeNull();
      expect(entry.hint === "Action", entry.id).toBe(entry.group === "Action");
    }
  });
});

describe("scorePaletteEntry", () => {
  it.each([
    ["the empty query matches everything alike", "Health", "", "", 1],
    ["an equal label, in any letter case", "Health", "", "HEALTH", 1000],
    ["a label prefix", "Scan Large Files", "run", "scan", 500],
    ["inside the label", "Smart Scan", "scan", "scan", 200],
    ["the label decides before the keywords", "Smart Scan", "scan home", "art", 200],
    ["only the keywords", "Reload modules from disk", "manifest scan", "scan", 100],
    ["letters of the label in order", "Disk Space", "", "dsk", 50],
    ["the subsequence is matched greedily from the left", "Registry Cleanup", "", "rgy", 50],
    ["the query is not trimmed", "Health", "", "health ", 0],
    ["letters out of order", "Disk Space", "", "ksd", 0],
  ])("%s", (_rule, label, keywords, query, score) => {
    expect(scorePaletteEntry(label, keywords, query)).toBe(score);
  });
});

describe("CommandPalette rows", () => {
  it("shows 50 rows under their group labels for the empty query", () => {
    setup();
    const shown = labels();
    expect(shown).toHaveLength(50);
    expect(shown.slice(45)).toEqual([
      "Scan System Junk",
      "Scan App Caches",
      "Scan Large Files",
      "Scan Registry Cleanup",
      "Scan Browser Cleanup",
    ]);
    expect(groupLabels()).toEqual(["Go to", "Scan"]);
    // The label stands right before the first row of its group.
    const scanLabel = document.querySelectorAll(".cp-group-label")[1]!;
    expect(scanLabel.nextElementSibling!.querySelector(".cp-row-label")!.textContent).toBe("Scan System Junk");
  });

  it.each([
    ["HEALTH", ["Health"]],
    [
      "scan",
      [
        "Scan System Junk",
        "Scan App Caches",
        "Scan Large Files",
        "Scan Registry Cleanup",
        "Scan Browser Cleanup",
        "Scan Update Cache",
        "Scan Privacy Traces",
        "Smart Scan",
        "Custom Scans",
        "Cancel all running scans",
        "Reload modules from disk",
        "Registry Cleanup",
        "Browser Cleanup",
      ],
    ],
    ["dsk", ["Disk Space", "Disk Treemap", "Reload modules from disk"]],
  ])("orders the matches of %j by score, then table order", (query, expected) => {
    setup();
    type(query);
    expect(labels()).toEqual(expected);
    expect(groupLabels()).toEqual([]);
    expect(activeLabel()).toBe(expected[0]);
  });

  it("says No matches. and ignores Enter when nothing matches", () => {
    const { setPage, onClose } = setup();
    type("zzz");
    expect(document.querySelector(".cp-empty")?.textContent).toBe("No matches.");
    expect(input().getAttribute("aria-activedescendant")).toBeNull();
    expect(press("Enter").defaultPrevented).toBe(true);
    expect(setPage).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });

  it("opens with the initial query, the caret after it and the first row active", () => {
    setup({ query: "d" });
    expect(input().value).toBe("d");
    expect(document.activeElement).toBe(input());
    expect([input().selectionStart, input().selectionEnd]).toEqual([1, 1]);
    expect(activeLabel()).toBe(labels()[0]);
    expect(input().getAttribute("aria-activedescendant")).toBe("corvantix-cp-row-0");
  });
});

describe("CommandPalette keys and pointer", () => {
  it("wraps around with the arrows, keeps the focus on Tab and starts at the top after typing", () => {
    setup();
    type("dsk");
    press("ArrowUp");
    expect(activeLabel()).toBe("Reload modules from disk");
    expect(input().getAttribute("aria-activedescendant")).toBe("corvantix-cp-row-2");
    expect(document.getElementById("corvantix-cp-row-2")!.getAttribute("aria-selected")).toBe("true");
    press("ArrowDown");
    expect(activeLabel()).toBe("Disk Space");
    press("ArrowDown");
    expect(press("Tab").defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(input());
    expect(activeLabel()).toBe("Disk Treemap");
    type("ds");
    expect(activeLabel()).toBe(labels()[0]);
  });

  it("makes the hovered row active and runs the clicked one; only a backdrop click closes", () => {
    const { setPage, onClose } = setup();
    type("disk");
    const treemap = screen.getByText("Disk Treemap").closest(".cp-row")!;
    act(() => fireEvent.mouseMove(treemap));
    expect(activeLabel()).toBe("Disk Treemap");
    act(() => fireEvent.click(document.querySelector(".cp-modal")!));
    expect(onClose).not.toHaveBeenCalled();
    act(() => fireEvent.click(treemap));
    expect(setPage).toHaveBeenCalledWith("treemap");
    expect(onClose).toHaveBeenCalledTimes(1);
    act(() => fireEvent.click(document.querySelector(".cp-backdrop")!));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it("closes on Escape, consuming it", () => {
    const { onClose } = setup();
    expect(press("Escape").defaultPrevented).toBe(true);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe("CommandPalette entries", () => {
  it("opens a page and closes", () => {
    const { setPage, onClose } = setup();
    type("junk");
    press("Enter");
    expect(setPage).toHaveBeenCalledWith("junk");
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("starts a scan without waiting, opens its page, and toasts a later failure with the module's name", async () => {
    const { registry, scans, setPage, onClose } = setup();
    type("Scan Registry Cleanup");
    press("Enter");
    expect(registry.get("registry-cleanup").scanning).toBe(true);
    expect(setPage).toHaveBeenCalledWith("registry-cleanup", null);
    expect(onClose).toHaveBeenCalledTimes(1);
    await act(async () => scans.get("registry-cleanup")!.reject(new Error("hive locked")));
    expect(toasts()).toEqual([["error", "Registry Cleanup scan failed: hive locked"]]);
  });

  it("says nothing when the scan it started fails after a cancel", async () => {
    const { registry, scans } = setup();
    type("Scan Update Cache");
    press("Enter");
    act(() => registry.cancel("update-cache"));
    await act(async () => scans.get("update-cache")!.reject("stopped"));
    expect(toasts()).toEqual([]);
  });

  it("cancels every running scan and closes at once", () => {
    const first = setup();
    act(() => {
      void first.registry.run("system-junk").catch(() => {});
      void first.registry.run("app-caches").catch(() => {});
    });
    type("Cancel all");
    press("Enter");
    expect(first.registry.entries().map(([id, s]) => [id, s.cancelled])).toEqual([
      ["system-junk", true],
      ["app-caches", true],
    ]);
    expect(toasts()).toEqual([["success", "Stopped all running scans"]]);
    expect(first.onClose).toHaveBeenCalledTimes(1);
  });

  it("says it stopped all running scans also when nothing ran", () => {
    setup();
    type("Cancel all");
    press("Enter");
    expect(toasts()).toEqual([["success", "Stopped all running scans"]]);
  });

  it("stays open until Reload modules ends, then reloads the shell's list too", async () => {
    const answer = deferred<unknown>();
    const { onClose, reloadModuleList } = setup({ answers: { refresh_modules: () => answer.promise } });
    type("Reload modules");
    press("Enter");
    expect(onClose).not.toHaveBeenCalled();
    expect(document.querySelector(".cp-modal")).not.toBeNull();
    await act(async () => answer.resolve([]));
    expect(toasts()).toEqual([["success", "Modules reloaded"]]);
    expect(reloadModuleList).toHaveBeenCalledTimes(1);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("toasts a failed reload and leaves the shell's list alone", async () => {
    const { onClose, reloadModuleList } = setup({ answers: { refresh_modules: () => Promise.reject("catalogue unreadable") } });
    type("Reload modules");
    press("Enter");
    await settle();
    expect(toasts()).toEqual([["error", "Reload failed: catalogue unreadable"]]);
    expect(reloadModuleList).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["an update hands the answer to the update dialog", () => Promise.resolve({ available: true, latestVersion: "0.6.0" }), [], 1],
    ["no update", () => Promise.resolve({ available: false, notes: "No update manifest is available yet." }), [["success", "You're on the latest version."]], 0],
    ["a failed check", () => Promise.reject("Command check_for_updates not found"), [["error", "Update check failed: Command check_for_updates not found"]], 0],
    [
      "a check that could not reach the server",
      () => Promise.resolve({ available: false, notes: "Network error: could not resolve host" }),
      [["error", "Update check failed: Network error: could not resolve host"]],
      0,
    ],
  ] as const)("checks for updates: %s", async (_case, answer, expectedToasts, events) => {
    const seen: unknown[] = [];
    const onUpdate = (event: Event) => seen.push((event as CustomEvent).detail);
    window.addEventListener("corvantix:update-available", onUpdate);
    try {
      const { onClose } = setup({ answers: { check_for_updates: answer } });
      type("Check for app");
      press("Enter");
      await settle();
      expect(toasts()).toEqual(expectedToasts);
      expect(seen).toHaveLength(events);
      if (events) expect(seen[0]).toEqual({ available: true, latestVersion: "0.6.0" });
      expect(onClose).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener("corvantix:update-available", onUpdate);
    }
  });

  it("ignores a failure to open the Recycle Bin and closes when the command ended", async () => {
    const { bridge, onClose } = setup({ answers: { open_recycle_bin: () => Promise.reject("no explorer") } });
    type("Open Recycle");
    press("Enter");
    await settle();
    expect(bridge.transport.invoke).toHaveBeenCalledWith("open_recycle_bin", {});
    expect(toasts()).toEqual([]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
