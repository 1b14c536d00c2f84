import { fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { busyTracker } from "../bridge/busyTracker";
import { pageDataCache } from "../bridge/pageDataCache";
import { resetElevationAnswer } from "../components/ElevationBanner";
import { setRestorePointStatus } from "../components/restorePoint";
import { BootTimePage } from "../screens/boot/BootTimePage";
import { bootBars, formatBootDuration, topContributors, type BootDegradation } from "../screens/boot/bootRules";
import { removalMessage } from "../screens/drivers/DriverStoreTab";
import { DriversPage } from "../screens/drivers/DriversPage";
import {
  agePill,
  classChoices,
  filterDrivers,
  filterUpdates,
  groupUpdates,
  supersededSet,
  type DriverEntry,
  type DriverUpdate,
} from "../screens/drivers/driverRules";
import { mountScreen, settle, toastTexts, type CommandAnswer } from "./screenHarness";

const NOW = Date.parse("2026-12-16T12:00:00Z");
const DAY = 86_400_000;
const daysAgo = (n: number) => new Date(NOW - n * DAY).toISOString().slice(0, 10);

const driver = (publishedName: string, more: Partial<DriverEntry> = {}): DriverEntry => ({
  publishedName,
  originalName: `${publishedName}-orig.inf`,
  provider: "Contoso",
  class: "Display",
  date: daysAgo(100),
  version: "1.0",
  sizeBytes: 1_000,
  ...more,
});

beforeEach(() => {
  (pageDataCache as unknown as { entries: Map<string, unknown> }).entries.clear();
});
afterEach(() => {
  setRestorePointStatus(null);
  resetElevationAnswer();
});

describe("driver store rules", () => {
  it("marks the older of two packages of one driver; equal dates fall to the lower version", () => {
    const list = [
      driver("oem1.inf", { originalName: "nvlddmkm.inf", date: "2019-05-01" }),
      driver("oem2.inf", { originalName: "NVLDDMKM.inf", date: "2023-05-01" }),
      driver("oem3.inf", { originalName: "rt640x64.inf", date: "2022-01-01", version: "10.2" }),
      driver("oem4.inf", { originalName: "rt640x64.inf", date: "2022-01-01", version: "10.9" }),
      driver("oem5.inf", { originalName: "", date: "" }),
      driver("oem6.inf", { originalName: "alone.inf" }),
    ];
    expect([...supersededSet(list, NOW)].sort()).toEqual(["oem1.inf", "oem3.inf"]);
    // An unknown date sorts last within its group.
    expect([...supersededSet([driver("a", { originalName: "x", date: "" }), driver("b", { originalName: "x" })], NOW)]).toEqual(["a"]);
  });

  it.each([
    ["text in the provider", { text: "fabri" }, ["oem2.inf"]],
    ["class Other for an empty class", { cls: "Other" }, ["oem3.inf"]],
    ["older than a year; an unknown date never is", { olderThanYear: true }, ["oem2.inf"]],
    ["superseded only", { supersededOnly: true }, ["oem1.inf"]],
  ])("filters by %s", (_name, filter, names) => {
    const list = [
      driver("oem1.inf", { originalName: "same.inf", date: daysAgo(200) }),
      driver("oem2.inf", { provider: "Fabrikam", date: daysAgo(800) }),
      driver("oem3.inf", { class: "", date: "" }),
      driver("oem4.inf", { originalName: "same.inf", date: daysAgo(20) }),
    ];
    const all = { text: "", cls: "all", olderThanYear: false, supersededOnly: false };
    const got = filterDrivers(list, { ...all, ...filter }, supersededSet(list, NOW), NOW).map((d) => d.publishedName);
    expect(got).toEqual(names);
  });

  it("lists the class choices by character code with Other for an empty class", () => {
    expect(classChoices([driver("a", { class: "net" }), driver("b", { class: "" }), driver("c", { class: "Net" }), driver("d")])).toEqual(
      ["all", "Display", "Net", "Other", "net"],
    );
  });

  it.each([
    [12, ["12d", "safe"]],
    [365, ["1.0y", "safe"]],
    [366, ["1.0y", "warn"]],
    [731, ["2.0y", "risky"]],
  ])("age pill of %i days", (days, pill) => {
    expect(agePill(days)).toEqual(pill);
  });

  it("filters updates by source and category and groups them by first occurrence; no source counts as Windows Update", () => {
    const update = (title: string, category: string, source?: string): DriverUpdate => ({
      title,
      category,
      driverClass: "X",
      ...(source !== undefined && { source }),
    });
    const list = [update("a", "Display"), update("b", "Audio", "stale"), update("c", "Display", "wua"), update("d", "Audio")];
    expect(filterUpdates(list, "wua", "all").map((u) => u.title)).toEqual(["a", "c", "d"]);
    expect(filterUpdates(list, "stale", "Audio").map((u) => u.title)).toEqual(["b"]);
    expect(groupUpdates(list).map((g) => [g.category, g.entries.map((u) => u.title)])).toEqual([
      ["Display", ["a", "c"]],
      ["Audio", ["b", "d"]],
    ]);
  });
});

describe("boot rules", () => {
  it.each([
    [59_400, "59.4 s"],
    [60_000, "1m 0s"],
    [119_600, "2m 0s"],
    [999, "999 ms"],
    [0, "-"],
    [-5, "-"],
  ])("%i ms reads %s", (ms, text) => {
    expect(formatBootDuration(ms)).toBe(text);
  });

  it("groups the slowdowns by category and name and keeps the twelve largest totals", () => {
    const degradations: BootDegradation[] = [];
    for (let i = 0; i < 35; i++) degradations.push({ timestamp: "", category: "Service", name: `svc${i}`, impactMs: 100 + i });
    degradations.push({ timestamp: "", category: "Service", name: "svc0", impactMs: 5_000 });
    degradations.push({ timestamp: "", category: "Driver", name: "svc0", impactMs: 50 });
    const top = topContributors(degradations);
    expect(top).toHaveLength(12);
    expect(top[0]).toEqual({ name: "svc0", category: "Service", totalMs: 5_100, count: 2, peakMs: 5_000 });
    expect(top.slice(1, 3).map((c) => c.name)).toEqual(["svc34", "svc33"]);
  });

  it("draws bars for the first thirty boots against the slowest one", () => {
    const events = Array.from({ length: 31 }, (_, i) => ({
      timestamp: "2026-12-01T08:00:00Z",
      bootTimeMs: i === 0 ? 40_000 : 20_000,
      mainPathMs: 10_000,
      postBootMs: 0,
    }));
    const bars = bootBars(events);
    expect(bars).toHaveLength(30);
    expect([bars[0]!.mainPct, bars[0]!.restPct, bars[1]!.restPct]).toEqual([25, 75, 25]);
  });
});

describe("drivers screen", () => {
  const lists: Record<string, CommandAnswer> = { is_elevated: async () => true };

  it("removes a package after the confirmation and the restore-point offer, marking the page busy, then reloads", async () => {
    let listed = 0;
    let removeAnswer: unknown = { publishedName: "oem1.inf", ok: false, message: "" };
    const { calls } = mountScreen(<DriversPage />, {
      ...lists,
      driver_updates_list: async () => ({ entries: [], byCategory: [], error: null }),
      list_drivers: async () => {
        listed += 1;
        return [driver("oem1.inf", { originalName: "nv.inf", date: "2019-01-01", sizeBytes: 2_048 }), driver("oem2.inf")];
      },
      remove_driver: async () => {
        expect(busyTracker.isBusy("drivers")).toBe(true);
        return removeAnswer;
      },
    });
    await settle();
    expect(screen.getByText("No driver updates available")).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: /Driver Store/ }));
    await settle();
    const rows = [...document.querySelectorAll(".driver-row")];
    expect(rows.map((r) => r.getAttribute("data-driver"))).toEqual(["oem1.inf", "oem2.inf"]);
    expect(rows[0]!.querySelector(".driver-size")!.textContent).toBe("2.00 KB");
    const remove = async (force: boolean) => {
      fireEvent.click(within(rows[0] as HTMLElement).getByRole("button", { name: force ? "Force" : "Remove" }));
      await settle();
      expect(document.querySelector(".confirm-title")!.textContent).toBe("Remove driver oem1.inf?");
      fireEvent.click(within(document.querySelector(".confirm-modal") as HTMLElement).getByRole("button", { name: "Remove" }));
      await settle();
      expect(document.querySelector(".confirm-message")!.textContent).toContain(
        '"Corvantix: removing driver nv.inf (oem1.inf)"',
      );
      fireEvent.click(within(document.querySelector(".confirm-modal") as HTMLElement).getByRole("button", { name: "Skip" }));
      await settle();
    };
    await remove(false);
    removeAnswer = { publishedName: "oem1.inf", ok: true, message: "Deleted" };
    await remove(true);
    expect(calls("remove_driver")).toEqual([
      { publishedName: "oem1.inf", force: false },
      { publishedName: "oem1.inf", force: true },
    ]);
    expect(toastTexts()).toEqual([
      ["toast-error", "Failed: pnputil error"],
      ["toast-success", "Removed oem1.inf"],
    ]);
    expect(listed).toBe(2);
    expect(busyTracker.isBusy("drivers")).toBe(false);
  });

  it("writes each row's name and meta line without empty parts or a repeated name", async () => {
    const d = daysAgo(100);
    mountScreen(<DriversPage />, {
      ...lists,
      driver_updates_list: async () => ({ entries: [], byCategory: [], error: null }),
      list_drivers: async () => [
        driver("oem1.inf", { originalName: "rt640x64.inf", version: "10.2" }),
        driver("oem2.inf", { class: "", date: "", version: "1.0.0.0" }),
        driver("oem3.inf", { originalName: "OEM3.INF", provider: "", class: "", version: "" }),
        driver("oem4.inf", { originalName: "" }),
      ],
    });
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: /Driver Store/ }));
    await settle();
    const rows = [...document.querySelectorAll(".driver-row")].map((r) => [
      r.querySelector(".driver-name")!.textContent,
      r.querySelector(".driver-meta")!.firstChild!.textContent,
    ]);
    expect(rows).toEqual([
      ["rt640x64.inf (oem1.inf)", `Contoso • Display • v10.2 • ${d}`],
      ["oem2.inf-orig.inf (oem2.inf)", "Contoso • v1.0.0.0"],
      ["OEM3.INF", d],
      ["oem4.inf", `Contoso • Display • v1.0 • ${d}`],
    ]);
  });

  it("writes the removal question with the age and the force warning", () => {
    const d = driver("oem9.inf", { provider: "Realtek", class: "Net", originalName: "rt.inf", date: daysAgo(730) });
    expect(removalMessage(d, true, NOW)).toBe(
      "Provider: Realtek\nClass: Net\nOriginal: rt.inf (2.0 yr old)\n\nForce flag will remove even if currently in use. The associated device may stop working until you reinstall a driver.",
    );
    expect(removalMessage({ ...d, date: "" }, false, NOW)).toBe(
      "Provider: Realtek\nClass: Net\nOriginal: rt.inf\n\nWithout force, removal fails if the driver is in use. Try Force only if you understand the risk.",
    );
  });

  it("opens Windows Update through the back-end and says when it cannot", async () => {
    const { calls } = mountScreen(<DriversPage />, {
      ...lists,
      driver_updates_list: async () => ({ entries: [], byCategory: [], error: "0x8024402c" }),
      run_health_action: async () => Promise.reject("rejected URI scheme: ms-settings:windowsupdate-action"),
    });
    await settle();
    expect(screen.getByText("0x8024402c. The Windows Update service may be stopped or your network may be restricted.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Open Windows Update" }));
    await settle();
    expect(calls("run_health_action")).toEqual([{ kind: "uri", target: "ms-settings:windowsupdate-action" }]);
    expect(toastTexts()).toEqual([
      ["toast-error", "Couldn't open Windows Update: rejected URI scheme: ms-settings:windowsupdate-action"],
    ]);
  });

  it("says when the update query fails", async () => {
    mountScreen(<DriversPage />, { ...lists, driver_updates_list: async () => Promise.reject("wua down") });
    await settle();
    expect(toastTexts()).toEqual([["toast-error", "Couldn't query Windows Update: wua down"]]);
  });
});

describe("boot time screen", () => {
  it("shows the error state with Try again, then the report", async () => {
    let fail = true;
    mountScreen(<BootTimePage />, {
      boot_report: async () =>
        fail
          ? Promise.reject("log unreadable")
          : {
              events: [{ timestamp: "2026-12-01T08:00:00Z", bootTimeMs: 61_000, mainPathMs: 30_000, postBootMs: 31_000 }],
              degradations: [],
              averageMs: 61_000,
              lastMs: 61_000,
            },
    });
    await settle();
    expect(screen.getByText("Couldn't read boot events")).toBeTruthy();
    expect(toastTexts()).toEqual([["toast-error", "Failed: log unreadable"]]);
    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await settle();
    expect([...document.querySelectorAll(".stat-card")].map((c) => c.textContent)).toEqual([
      "Last boot1m 1s",
      "Average (1 boots)1m 1s",
      "Slowest1m 1s",
      "Slowdowns logged0",
    ]);
    expect(screen.getByText(/No degradation events logged/)).toBeTruthy();
  });

  it("shows the empty state for a report without events", async () => {
    mountScreen(<BootTimePage />, { boot_report: async () => ({ events: [], degradations: [], averageMs: 0, lastMs: 0 }) });
    await settle();
    expect(screen.getByText("No boot events found")).toBeTruthy();
  });
});
