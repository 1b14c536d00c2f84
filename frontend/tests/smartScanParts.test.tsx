import { act, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { DiskSpaceReport, HealthMetric, Manifest, ScanRun, SmartScore } from "../bridge/types";
import { FreeSpaceMeter, spaceLevel } from "../screens/smart/FreeSpaceMeter";
import { describeTimeAgo, sparkPoints } from "../screens/smart/ScanHistorySparkline";
import { buildCards } from "../screens/smart/TopActionsStrip";
import { cleanAllQuestion, eligibleModules } from "../screens/smart/smartScan";
import { modulePage } from "../shell/modulePage";
import { installFakeBridge } from "./fakeBridge";
import { deferred, scanItem, scanResult } from "./scanFixtures";

const MIB = 1_048_576;
const mod = (id: string, safety: string, builtin = true) =>
  ({ id, name: id, safety, builtin, icon: "", category: "", description: "", engine: "json" }) as Manifest;
const catalogue = [mod("system-junk", "safe"), mod("browser-cleanup", "review"), mod("mine", "safe", false), mod("risky", "danger")];

describe("eligible modules", () => {
  it.each([
    ["nothing stored: safe only", null, ["system-junk", "mine"]],
    ["unreadable record: safe only", "{not json", ["system-junk", "mine"]],
    ["depth safe", JSON.stringify({ smartScanDepth: "safe" }), ["system-junk", "mine"]],
    ["depth safe-review adds review, in catalogue order", JSON.stringify({ smartScanDepth: "safe-review" }), ["system-junk", "browser-cleanup", "mine"]],
    ["only the exact text widens", JSON.stringify({ smartScanDepth: "Safe-Review" }), ["system-junk", "mine"]],
  ])("%s", (_label, stored, ids) => {
    if (stored !== null) localStorage.setItem("corvantix:prefs", stored);
    expect(eligibleModules(catalogue).map((m) => m.id)).toEqual(ids);
  });
});

describe("the question before Clean all", () => {
  const junk = scanResult([scanItem("C:\\t\\a", { size: 1024 }), scanItem("C:\\t\\b", { size: 1024 })]);
  const browser = scanResult([scanItem("C:\\b\\c", { size: 2048 })], { module_id: "browser-cleanup", module_name: "Browser Cleanup" });
  it.each([
    ["no stored record asks", null, [junk], "Move 2 items (2.00 KB) to the Recycle Bin? You can undo from the audit log."],
    ["a record without the key asks: the default is on", { theme: "light" }, [junk], "Move 2 items (2.00 KB) to the Recycle Bin? You can undo from the audit log."],
    ["a text \"false\" is no explicit false", { confirmBeforeClean: "false" }, [junk], "Move 2 items (2.00 KB) to the Recycle Bin? You can undo from the audit log."],
    ["explicit false skips it", { confirmBeforeClean: false }, [junk], null],
    [
      "explicit false still asks for a review-tier result, naming it after an empty line",
      { confirmBeforeClean: false },
      [junk, browser],
      "Move 3 items (4.00 KB) to the Recycle Bin?\n\n⚠ Includes 1 Review-tier module (Browser Cleanup). These may sign you out of websites or clear browsing convenience data.",
    ],
  ])("%s", (_label, stored, results, message) => {
    if (stored !== null) localStorage.setItem("corvantix:prefs", JSON.stringify(stored));
    const count = results.reduce((n, r) => n + r.items.length, 0);
    const question = cleanAllQuestion(results, catalogue, count);
    expect(question?.message ?? null).toBe(message);
    if (question) expect([question.title, question.confirmLabel, question.destructive]).toEqual(["Clean now?", "Clean", true]);
  });
});

describe("top action cards", () => {
  const big = (bytes: number, id = "system-junk") =>
    scanResult([scanItem(`C:\\${id}`, { size: bytes })], { module_id: id, module_name: id === "system-junk" ? "System Junk" : id });
  const score = (...scores: Array<[string, number]>): SmartScore => ({
    overall: 0,
    computedAt: "2026-12-16T00:00:00Z",
    subscores: scores.map(([id, s]) => ({ id, label: id, score: s, detail: `${id} detail`, deeplink: `${id}-page` })),
  });
  const metric = (id: string, status: HealthMetric["status"]): HealthMetric => ({ id, label: id, icon: "", status, value: "", detail: `${id} says` });
  const summary = (cards: ReturnType<typeof buildCards>) => cards.map((c) => [c.id, c.tone, c.icon, c.title]);

  it.each([
    ["50 MiB exactly gets the clean card", [big(52_428_800)], null, [], [["clean", "primary", "🧹", "Recycle 50.0 MB from System Junk"]]],
    ["one byte less does not", [big(52_428_799)], null, [], []],
    ["a sub-score of 60 is no card", [big(1)], score(["privacy", 60]), [], []],
    ["59 is a warning", [big(1)], score(["privacy", 59]), [], [["score", "warn", "⚠️", "privacy at 59/100"]]],
    ["39 is bad", [big(1)], score(["privacy", 39]), [], [["score", "bad", "🚨", "privacy at 39/100"]]],
    ["equal lowest scores: the first in the answer", [big(1)], score(["drift", 50], ["stale", 30], ["drivers", 30]), [], [["score", "bad", "🚨", "stale at 30/100"]]],
    ["the first bad metric before any warning", [big(1)], null, [metric("memory", "warn"), metric("defender", "bad")], [["health", "bad", "🏥", "defender"]]],
    ["100 MiB without a health card gets the restore card", [big(104_857_600)], null, [metric("drives", "ok")], [["clean", "primary", "🧹", "Recycle 100.0 MB from System Junk"], ["restore", "primary", "🛟", "Take a restore point"]]],
    ["a warn metric suppresses the restore card", [big(104_857_600)], null, [metric("reboot", "warn")], [["clean", "primary", "🧹", "Recycle 100.0 MB from System Junk"], ["health", "warn", "🏥", "reboot"]]],
    [
      "clean, score and a third card already: no restore card",
      [big(104_857_600)],
      score(["privacy", 10]),
      [metric("bsod", "bad")],
      [["clean", "primary", "🧹", "Recycle 100.0 MB from System Junk"], ["score", "bad", "🚨", "privacy at 10/100"], ["health", "bad", "🏥", "bsod"]],
    ],
  ])("%s", (_label, results, s, metrics, expected) => {
    expect(summary(buildCards(results, s, metrics))).toEqual(expected);
  });

  it("aims the clean card at the largest result, the score card at its page, the restore card at the sum", () => {
    const cards = buildCards([big(60 * MIB, "app-caches"), big(70 * MIB)], score(["extensions", 45]), []);
    expect(cards.map((c) => c.action)).toEqual([
      { kind: "recycle", moduleId: "system-junk" },
      { kind: "navigate", page: "extensions-page" },
      { kind: "restore-point" },
    ]);
    expect(cards[0]!.detail).toBe("1 item ready. Same flow as Clean All - confirm before delete, audited.");
  });
});

describe("scan history sparkline", () => {
  const run = (totalBytes: number): ScanRun => ({
    ts: "2026-12-16T00:00:00Z",
    modulesRun: 1,
    totalItems: 1,
    totalBytes,
    deletedItems: 0,
    deletedBytes: 0,
    durationMs: 1,
    source: "smart",
  });
  it("draws a single run in the middle, at the top", () => {
    expect(sparkPoints([run(500)]).map(({ x, y }) => [x, y])).toEqual([[120, 4]]);
  });
  it("lays runs of 0 bytes on the bottom line, spread over the inner width", () => {
    expect(sparkPoints([run(0), run(0), run(0)]).map(({ x, y }) => [x, y])).toEqual([[4, 32], [120, 32], [236, 32]]);
  });
  it("keeps the newest 30 runs, scaled by the largest of them", () => {
    const runs = Array.from({ length: 32 }, (_, i) => run(i === 0 ? 10_000 : i));
    const points = sparkPoints(runs);
    expect(points).toHaveLength(30);
    expect(points[29]!.run.totalBytes).toBe(31);
    expect(points[29]!.y).toBe(4);
  });

  const now = Date.parse("2026-12-16T12:00:00Z");
  const ago = (s: number) => new Date(now - s * 1000).toISOString();
  it.each([
    [ago(29), "just now"],
    [ago(30), "1 min ago"],
    [ago(89), "1 min ago"],
    [ago(90), "2 min ago"],
    [ago(3_599), "60 min ago"],
    [ago(3_600), "1 hour ago"],
    [ago(7_199), "1 hour ago"],
    [ago(7_200), "2 hours ago"],
    [ago(86_399), "24 hours ago"],
    [ago(86_400), "1 day ago"],
    [ago(172_799), "1 day ago"],
    [ago(172_800), "2 days ago"],
    [ago(-60), "just now"],
    ["not a time", "-"],
  ])("describeTimeAgo(%s) is %s", (text, expected) => {
    expect(describeTimeAgo(text, now)).toBe(expected);
  });
});

describe("free-space meter", () => {
  it.each([
    [4.9, "bad"],
    [5, "warn"],
    [19.9, "warn"],
    [20, "ok"],
  ])("a free share of %s percent is %s", (percent, level) => {
    expect(spaceLevel({ letter: "C", totalBytes: 1000, freeBytes: percent * 10, isSystem: true })).toBe(level);
  });

  it("shows the recovered badge for 6 s when free space grew by more than 1 MiB", async () => {
    vi.useFakeTimers();
    const report = (free: number): DiskSpaceReport => ({
      systemDrive: { letter: "C", totalBytes: 100 * MIB * 1024, freeBytes: free, isSystem: true },
      drives: [],
    });
    const answers = [report(10 * MIB * 1024), report(10 * MIB * 1024 + MIB), report(10 * MIB * 1024 + 3 * MIB)];
    installFakeBridge(() => Promise.resolve(answers.shift()));
    const view = render(<FreeSpaceMeter diskKey={0} lastFreed={null} />);
    expect(document.querySelector(".free-space-placeholder")).not.toBeNull();
    await act(async () => {});
    expect(document.querySelector(".free-space-row")!.textContent).toBe("C: 10.0 GB free of 100.0 GB");
    expect(document.querySelector(".free-space-meter")!.className).toBe("free-space-meter free-space-warn");
    expect(document.querySelector('[role="progressbar"]')!.getAttribute("aria-valuenow")).toBe("90");
    // Exactly 1 MiB more is no badge.
    view.rerender(<FreeSpaceMeter diskKey={1} lastFreed={null} />);
    await act(async () => {});
    expect(document.querySelector(".free-space-delta")).toBeNull();
    // 2 MiB more after a clean that freed 2 MB: the clean's own figure.
    view.rerender(<FreeSpaceMeter diskKey={2} lastFreed={2_000_000} />);
    await act(async () => {});
    expect(document.querySelector(".free-space-delta")!.textContent).toBe("+1.91 MB recovered");
    act(() => vi.advanceTimersByTime(5_999));
    expect(document.querySelector(".free-space-delta")).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(document.querySelector(".free-space-delta")).toBeNull();
  });

  it("shows nothing when the command fails before any answer, and drops a stale answer", async () => {
    const first = deferred<DiskSpaceReport>();
    const second = deferred<DiskSpaceReport>();
    const pending = [first, second];
    installFakeBridge(() => pending.shift()!.promise);
    const view = render(<FreeSpaceMeter diskKey={0} lastFreed={null} />);
    view.rerender(<FreeSpaceMeter diskKey={1} lastFreed={null} />);
    await act(async () => second.reject("Command get_disk_space not found"));
    expect(view.container.innerHTML).toBe("");
    await act(async () => first.resolve({ systemDrive: null, drives: [{ letter: "D", totalBytes: 10, freeBytes: 5, isSystem: false }] }));
    expect(view.container.innerHTML).toBe("");
  });
});

describe("the page of a module", () => {
  it.each([
    ["a module with a page id of its own", "system-junk", true, { page: "system-junk", tab: null }],
    ["a module of a runner page", "bluetooth-cleanup", true, { page: "bluetooth-cleanup", tab: null }],
    ["Dev Caches opens Junk on its tab", "dev-caches", true, { page: "junk", tab: "dev" }],
    ["Game caches opens Junk on its tab", "game-caches", true, { page: "junk", tab: "games" }],
    ["Firewall opens Deep Clean on its tab", "firewall-cleanup", true, { page: "deep-clean", tab: "firewall" }],
    ["Folder view cache", "folder-view-cache", true, { page: "deep-clean", tab: "view-cache" }],
    ["Cloud sync conflicts", "cloud-sync-conflicts", true, { page: "deep-clean", tab: "cloud-sync" }],
    ["a user module opens Custom Scans, even under a page's id", "health", false, { page: "custom", tab: null }],
    ["an id nobody knows", "gone-module", null, { page: "custom", tab: null }],
  ])("%s", (_label, id, builtin, target) => {
    expect(modulePage(id, builtin === null ? null : { builtin })).toEqual(target);
  });
});
