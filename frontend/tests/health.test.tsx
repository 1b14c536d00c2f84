import { act, fireEvent, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { pageDataCache } from "../bridge/pageDataCache";
import type { HealthMetric } from "../bridge/types";
import {
  olderThanDays,
  resolveRows,
  resolveSummary,
  resolveSummaryText,
  RESOLVE_AREAS,
  type ListState,
} from "../screens/health/bucketRules";
import { HealthPage, HEALTH_WATCHDOG_MS } from "../screens/health/HealthPage";
import {
  countStatuses,
  decideDrift,
  healthScore,
  overallStatus,
  parseNaIds,
  placeholderCards,
  scoreMarkerPercent,
  visibleCards,
} from "../screens/health/healthRules";
import { storageKeys } from "../state/storageKeys";
import { deferred, mountScreen, settle, toastTexts, type CommandAnswer } from "./screenHarness";

const metric = (id: string, status: HealthMetric["status"], more: Partial<HealthMetric> = {}): HealthMetric => ({
  id,
  label: `Label ${id}`,
  icon: "•",
  status,
  value: `value ${id}`,
  detail: "",
  ...more,
});

const NOW = Date.parse("2026-12-16T12:00:00Z");
const DAY = 86_400_000;

function clearCache() {
  (pageDataCache as unknown as { entries: Map<string, unknown> }).entries.clear();
}

describe("health rules", () => {
  it.each([
    ["two bad and three warn", 1, 3, 2, 39],
    ["nine warn", 0, 9, 0, 50],
    ["nine bad", 0, 0, 9, 5],
    ["one warn", 4, 1, 0, 71],
    ["only ok", 3, 0, 0, 100],
    ["only unknown", 0, 0, 0, null],
  ])("scores %s", (_name, ok, warn, bad, score) => {
    expect(healthScore(ok, warn, bad)).toBe(score);
  });

  it("clamps the marker to 2..98 %", () => {
    expect([1, 49, 100].map(scoreMarkerPercent)).toEqual([2, 49, 98]);
  });

  it("ranks the cards bad, warn, unknown, ok and hides ok ones while something is wrong", () => {
    const metrics = [
      metric("a", "ok"),
      metric("b", "warn"),
      metric("c", "unknown"),
      metric("d", "bad"),
      metric("e", "warn"),
      metric("f", "ok"),
      metric("battery", "unknown", { applicable: false }),
    ];
    const counts = countStatuses(metrics);
    expect(counts).toEqual({ ok: 2, warn: 2, bad: 1, unknown: 1 });
    expect(overallStatus(counts)).toBe("bad");
    expect(visibleCards(metrics, false).map((m) => m.id)).toEqual(["d", "b", "e", "c"]);
    expect(visibleCards(metrics, true).map((m) => m.id)).toEqual(["d", "b", "e", "c", "a", "f"]);
    // Nothing wrong: the ok cards stay.
    expect(visibleCards([metric("a", "ok"), metric("c", "unknown")], false).map((m) => m.id)).toEqual(["c", "a"]);
    expect(overallStatus(countStatuses([metric("c", "unknown")]))).toBe("unknown");
  });

  it("leaves out placeholders of arrived metrics and of those known not to apply", () => {
    const ids = placeholderCards([metric("drives", "ok")], new Set(["battery"])).map((p) => p.id);
    expect(ids).toEqual(["smart", "memory", "thermal", "network", "drivers", "updates", "reboot", "defender", "bsod"]);
    expect([...parseNaIds(["battery", 3, null, "thermal"])]).toEqual(["battery", "thermal"]);
    expect([...parseNaIds({ battery: true })]).toEqual([]);
  });

  it.each([
    ["no baseline", null, 70, { overall: 70, ts: NOW }, null],
    ["an unreadable baseline", "{oops", 70, { overall: 70, ts: NOW }, null],
    ["a baseline without a number", '{"overall":"80"}', 70, { overall: 70, ts: NOW }, null],
    ["a drop of exactly 10", '{"overall":80,"ts":1}', 70, null, null],
    [
      "a drop of 11",
      '{"overall":80,"ts":1}',
      69,
      null,
      "SmartScore dropped from 80 to 69 since last visit. Review the dashboard or run a fresh drift snapshot.",
    ],
    ["a rise", '{"overall":80,"ts":1}', 85, { overall: 85, ts: NOW }, null],
  ])("drift with %s", (_name, stored, overall, store, notice) => {
    expect(decideDrift(stored, overall, NOW)).toEqual({ store, notice });
  });
});

describe("health buckets", () => {
  const state = (data: unknown, more: Partial<ListState> = {}): ListState => ({ data, loading: false, error: null, ...more });

  it("counts by the areas' rules; an unparsable date never counts", () => {
    const old = new Date(NOW - 731 * DAY).toISOString();
    const rows = resolveRows(
      [
        state([
          { enabled: true, risk: "high" },
          { enabled: true, risk: "low" },
          { enabled: false, risk: "high" },
        ]),
        state([{ id: "a" }, { id: "b" }]),
        state([{ date: old }, { date: "not a date" }, { date: "" }, { date: new Date(NOW - 700 * DAY).toISOString() }]),
        state([{ installed: true }, { installed: false }]),
        state([{ risk: "high" }, { risk: "medium" }]),
        state([
          { lastLaunched: new Date(NOW - 181 * DAY).toISOString() },
          { lastLaunched: "yesterday-ish" },
          { lastLaunched: new Date(NOW - 10 * DAY).toISOString() },
        ]),
      ],
      NOW,
    );
    expect(rows.map((r) => r.count)).toEqual([1, 2, 1, 1, 1, 1]);
    expect(olderThanDays("garbage", 1, NOW)).toBe(false);
  });

  it.each([
    ["nothing has data", [undefined, undefined], [true, false], "checking…"],
    ["one issue, all loaded", [1, 0], [false, false], "1 issue across 1 area"],
    ["issues while one list still loads", [3, 2], [false, true], "5+ issues across 2 areas - still checking"],
    ["nothing to fix", [0, 0], [false, false], "All clear - nothing to resolve."],
    ["zero so far, still loading", [0, undefined], [false, true], "checking…"],
  ])("summary when %s", (_name, counts, loading, text) => {
    const rows = RESOLVE_AREAS.map((area, i) => ({
      area,
      count: (counts as Array<number | undefined>)[i] ?? (i < 2 ? undefined : 0),
      loading: (loading as boolean[])[i] ?? false,
      failed: false,
    }));
    const summary = resolveSummaryText(resolveSummary(rows));
    expect(`${summary.total ?? ""}${summary.rest}`.trim()).toBe(text);
  });
});

describe("health screen", () => {
  beforeEach(() => {
    clearCache();
  });

  const lists: Record<string, CommandAnswer> = {
    list_startup_entries: async () => [{ enabled: true, risk: "high" }],
    winget_list_upgradable: async () => [],
    list_drivers: async () => Promise.reject("pnputil failed"),
    list_bloatware: async () => [],
    list_browser_extensions: async () => [],
    app_usage_map: async () => [],
    list_privacy_toggles: async () => [{ hardened: true }, { hardened: false }],
    smart_score: async () => ({ overall: 80 }),
  };

  it("merges streamed metrics, then the answer replaces them; a metric that does not apply is stored", async () => {
    const run = deferred<unknown>();
    const setPage = vi.fn();
    const { emit, calls } = mountScreen(<HealthPage setPage={setPage} />, {
      ...lists,
      start_health_snapshot: () => run.promise,
    });
    await settle();
    expect((screen.getByRole("button", { name: "Probing…" }) as HTMLButtonElement).disabled).toBe(true);
    expect(document.querySelectorAll(".health-skeleton")).toHaveLength(11);

    act(() => emit("health://metric", metric("memory", "warn", { progress: 81 })));
    act(() => emit("health://metric", metric("battery", "unknown", { applicable: false })));
    expect((document.querySelector('[data-metric="memory"] .health-card-bar-fill') as HTMLElement).style.width).toBe("81%");
    expect(document.querySelector('[data-metric="battery"]')).toBeNull();
    expect(document.querySelectorAll(".health-skeleton")).toHaveLength(9);
    expect(JSON.parse(localStorage.getItem(storageKeys.healthNaIds)!)).toEqual(["battery"]);

    await act(async () =>
      run.resolve({
        generatedAt: "2026-12-16 12:00:00",
        metrics: [
          metric("drives", "bad", { action: { label: "Open Storage", kind: "uri", target: "ms-settings:storagesense" } }),
          metric("smart", "bad"),
          metric("memory", "warn"),
          metric("thermal", "warn"),
          metric("network", "warn"),
          metric("reboot", "ok"),
          metric("battery", "unknown", { applicable: false }),
        ],
      }),
    );
    expect(screen.getByText("Action recommended")).toBeTruthy();
    expect(screen.getByRole("img", { name: "Score 39 of 100 (Poor)" })).toBeTruthy();
    expect(screen.getByText("Last checked 2026-12-16 12:00:00")).toBeTruthy();
    expect([...document.querySelectorAll(".health-card")].map((c) => c.getAttribute("data-metric"))).toEqual([
      "drives",
      "smart",
      "memory",
      "thermal",
      "network",
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Show 1 healthy" }));
    expect(document.querySelector('[data-metric="reboot"]')).not.toBeNull();
    expect(screen.getByRole("button", { name: "Hide 1 healthy" })).toBeTruthy();

    // The summary panels: one failing list, the others counted.
    expect(screen.getByText("couldn't check").classList.contains("health-resolve-state-error")).toBe(true);
    expect(document.querySelector(".health-resolve-summary")!.textContent).toBe(
      "1 issue across 1 areaFix next issue →",
    );
    fireEvent.click(screen.getByRole("button", { name: "Fix next issue →" }));
    expect(setPage).toHaveBeenLastCalledWith("startup");
    expect(document.querySelector(".health-bucket-privacy .health-bucket-body")!.textContent).toBe(
      "1 of 2 toggles hardened",
    );
    expect(calls("smart_score")).toHaveLength(1);
    expect(JSON.parse(localStorage.getItem(storageKeys.driftBaseline)!).overall).toBe(80);
  });

  it("runs a card's action by click, Enter or Space without asking, and toasts the outcome", async () => {
    let fail = false;
    const { calls } = mountScreen(<HealthPage setPage={vi.fn()} />, {
      ...lists,
      start_health_snapshot: async () => ({
        generatedAt: "now",
        metrics: [metric("reboot", "warn", { action: { label: "Restart in 60 s", kind: "shell", target: "restart" } })],
      }),
      run_health_action: async () => (fail ? Promise.reject("rejected shell target: restart") : null),
    });
    await settle();
    const card = document.querySelector('[data-metric="reboot"]')!;
    fireEvent.click(card);
    await settle();
    fireEvent.keyDown(card, { key: "Enter" });
    await settle();
    fail = true;
    fireEvent.keyDown(card, { key: " " });
    await settle();
    expect(calls("run_health_action")).toEqual(Array(3).fill({ kind: "shell", target: "restart" }));
    expect(toastTexts()).toEqual([
      ["toast-success", "Opened: Restart in 60 s"],
      ["toast-success", "Opened: Restart in 60 s"],
      ["toast-error", "Failed: rejected shell target: restart"],
    ]);
    expect(document.querySelector(".confirm-modal")).toBeNull();
  });

  it("gives up waiting after the watchdog: streamed cards stay, the late answer is dropped, no second run starts meanwhile", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const run = deferred<unknown>();
    const { emit, calls } = mountScreen(<HealthPage setPage={vi.fn()} />, {
      ...lists,
      start_health_snapshot: () => run.promise,
    });
    await settle();
    act(() => emit("health://metric", metric("memory", "warn")));
    await act(async () => vi.advanceTimersByTime(HEALTH_WATCHDOG_MS));
    const refresh = screen.getByRole("button", { name: "🔄 Refresh" });
    expect((refresh as HTMLButtonElement).disabled).toBe(false);
    expect(document.querySelectorAll(".health-skeleton")).toHaveLength(0);
    fireEvent.click(refresh);
    await settle();
    expect(calls("start_health_snapshot")).toHaveLength(1);
    await act(async () => run.resolve({ generatedAt: "late", metrics: [metric("drives", "ok")] }));
    expect(document.querySelector('[data-metric="memory"]')).not.toBeNull();
    expect(document.querySelector('[data-metric="drives"]')).toBeNull();
  });

  it("shows the error state with Try again after a failed visible run", async () => {
    let answer: CommandAnswer = async () => Promise.reject("probe host down");
    mountScreen(<HealthPage setPage={vi.fn()} />, { ...lists, start_health_snapshot: (a) => answer(a) });
    await settle();
    expect(screen.getByText("Couldn't read system health")).toBeTruthy();
    expect(toastTexts()).toContainEqual(["toast-error", "Health snapshot failed: probe host down"]);
    answer = async () => ({ generatedAt: "x", metrics: [metric("drives", "ok")] });
    fireEvent.click(screen.getByRole("button", { name: "Try again" }));
    await settle();
    expect(screen.getByText("Your PC looks great")).toBeTruthy();
  });

  it("skips the placeholders of stored not-applicable ids, and a dismissed drift notice never asks again", async () => {
    localStorage.setItem(storageKeys.healthNaIds, JSON.stringify(["battery"]));
    localStorage.setItem(storageKeys.driftDismissed, "1");
    const { calls } = mountScreen(<HealthPage setPage={vi.fn()} />, {
      ...lists,
      start_health_snapshot: () => new Promise(() => {}),
    });
    await settle();
    const titles = [...document.querySelectorAll(".health-skeleton .health-card-title")].map((t) => t.textContent);
    expect(titles).toHaveLength(10);
    expect(titles).not.toContain("Battery Health");
    expect(calls("smart_score")).toEqual([]);
  });

  it("shows the drift notice on a drop of more than 10 and hides it for good on Dismiss", async () => {
    localStorage.setItem(storageKeys.driftBaseline, JSON.stringify({ overall: 80, ts: 1 }));
    mountScreen(<HealthPage setPage={vi.fn()} />, {
      ...lists,
      smart_score: async () => ({ overall: 60 }),
      start_health_snapshot: () => new Promise(() => {}),
    });
    await settle();
    expect(screen.getByText(/SmartScore dropped from 80 to 60/)).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.queryByText("Possible system change detected")).toBeNull();
    expect(localStorage.getItem(storageKeys.driftDismissed)).toBe("1");
    expect(JSON.parse(localStorage.getItem(storageKeys.driftBaseline)!).overall).toBe(80);
  });
});
