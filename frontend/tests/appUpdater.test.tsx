import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, type Mock } from "vitest";
import { busyTracker } from "../bridge/busyTracker";
import { pageDataCache } from "../bridge/pageDataCache";
import type { ToolRunResult } from "../bridge/types";
import { ToastStack } from "../components/toasts";
import { AppUpdaterPage, APP_UPDATER_CACHE_KEY } from "../screens/updates/AppUpdaterPage";
import { appendLine, groupPackages, type UpgradablePackage } from "../screens/updates/appUpdaterRules";
import { installFakeBridge } from "./fakeBridge";
import { deferred } from "./scanFixtures";

type Answer = (args: Record<string, unknown>) => Promise<unknown>;

const pkg = (source: string, id: string, name: string, bumpKind?: string, catalogSource: string | null = "winget"): UpgradablePackage => ({
  name,
  id,
  currentVersion: "1.0",
  availableVersion: "2.0",
  source,
  catalogSource,
  ...(bumpKind !== undefined && { bumpKind }),
});

// The back-end's order: winget, then Scoop, then npm.
const LIST = [
  pkg("winget", "Git.Git", "Git", "patch"),
  pkg("winget", "7zip.7zip", "7-Zip", "major", null),
  pkg("winget", "Mozilla.Firefox", "Firefox", "patch"),
  pkg("scoop", "curl", "curl", "minor"),
  pkg("npm", "typescript", "typescript", "nonsense"),
  pkg("npm", "eslint", "eslint", "major"),
];

const done = (taskId: string, over: Partial<ToolRunResult> = {}): ToolRunResult => ({ taskId, exitCode: 0, ok: true, cancelled: false, ...over });

function show(answers: Record<string, Answer>) {
  const bridge = installFakeBridge((name, args) =>
    answers[name] ? answers[name]!(args) : Promise.reject(`Command ${name} not found`),
  );
  render(
    <>
      <AppUpdaterPage />
      <ToastStack />
    </>,
  );
  const calls = (cmd: string) =>
    (bridge.transport.invoke as Mock).mock.calls.filter(([n]) => n === cmd).map(([, a]) => a as Record<string, unknown>);
  return { bridge, calls };
}

const settle = () => act(async () => {});
const toasts = () => [...document.querySelectorAll(".toast")].map((t) => [t.className.replace("toast ", ""), t.querySelector(".toast-body")!.textContent]);
const rowNames = () => [...document.querySelectorAll(".updater-name")].map((n) => n.textContent);
const row = (name: string) => [...document.querySelectorAll<HTMLElement>(".updater-row")].find((r) => r.querySelector(".updater-name")!.textContent === name)!;
const updateSelected = () => screen.getByRole("button", { name: /Update Selected/ }) as HTMLButtonElement;
const sourcePill = (label: RegExp) => screen.getByRole("button", { name: label });
const checked = () => [...document.querySelectorAll<HTMLInputElement>(".updater-row input")].filter((c) => c.checked).length;

// A load that answers nothing clears a failed load's error too, so the next screen loads afresh.
afterEach(async () => {
  await pageDataCache.load(APP_UPDATER_CACHE_KEY, async () => null);
});

describe("the list", () => {
  it("groups by source in the back-end's order and sorts by bump rank, then name", async () => {
    show({ winget_list_upgradable: async () => LIST });
    await settle();
    expect([...document.querySelectorAll(".upd-group-head")].map((h) => h.textContent)).toEqual([
      "📦 winget · 3",
      "🥣 Scoop · 1",
      "📕 npm (global) · 2",
    ]);
    // An unknown kind ranks as "other", after every known one.
    expect(rowNames()).toEqual(["7-Zip", "Firefox", "Git", "curl", "eslint", "typescript"]);
    expect(row("typescript").querySelector(".upd-bump-pill")!.className).toBe("upd-bump-pill bump-other");
    expect(row("7-Zip").querySelector(".upd-bump-pill")!.getAttribute("title")).toBe(
      "Version diff classification: Major version. Does not imply security severity.",
    );
    // Only a winget package matched without a known source carries the pill.
    expect([...document.querySelectorAll(".upd-prov-pill")].map((p) => p.closest(".updater-row")!.querySelector(".updater-name")!.textContent)).toEqual(["7-Zip"]);
    expect(updateSelected().textContent).toBe("▶ Update Selected (6)");
    expect([...document.querySelectorAll(".upd-source-pill")].map((p) => p.textContent)).toEqual(["📦 winget 3", "🥣 Scoop 1", "📕 npm (global) 2"]);
  });

  it("orders groups by where their source first occurs", () => {
    const groups = groupPackages([pkg("npm", "a", "a"), pkg("winget", "b", "b"), pkg("npm", "c", "c")]);
    expect(groups.map((g) => [g.source.label, g.packages.map((p) => p.id)])).toEqual([
      ["npm (global)", ["a", "c"]],
      ["winget", ["b"]],
    ]);
  });

  it.each<[string, UpgradablePackage[], string, Array<[string, string]>]>([
    ["one major upgrade", [pkg("winget", "a", "A", "major")], "1 update", [["Major version: 1", "1 major version update"]]],
    [
      "several kinds",
      [pkg("winget", "a", "A", "minor"), pkg("winget", "b", "B", "minor"), pkg("scoop", "c", "C")],
      "3 updates",
      [["Minor version: 2", "2 minor version updates"], ["Other: 1", "1 other update"]],
    ],
  ])("counts %s with its plural texts", async (_label, list, total, pills) => {
    show({ winget_list_upgradable: async () => list });
    await settle();
    expect(document.querySelector(".upd-stat-total")!.textContent).toBe(total);
    expect([...document.querySelectorAll(".upd-stat-pill")].map((p) => [p.textContent, p.getAttribute("title")])).toEqual(pills);
  });

  it("says all is up to date for an empty list, and nothing matches with every source off", async () => {
    show({ winget_list_upgradable: async () => [] });
    await settle();
    expect(document.querySelector(".empty-state-title")!.textContent).toBe("All up to date");
    expect(document.querySelector(".upd-stats")).toBeNull();
    pageDataCache.setData(APP_UPDATER_CACHE_KEY, [LIST[0]!, LIST[3]!]);
    await settle();
    for (const label of [/winget/, /Scoop/, /npm/]) act(() => fireEvent.click(sourcePill(label)));
    expect(document.querySelector(".empty-state-title")!.textContent).toBe("Nothing in active sources");
    expect(updateSelected().textContent).toBe("▶ Update Selected (0)");
    expect(updateSelected().disabled).toBe(true);
    act(() => fireEvent.click(sourcePill(/Scoop/)));
    expect(rowNames()).toEqual(["curl"]);
    expect(updateSelected().textContent).toBe("▶ Update Selected (1)");
  });

  it("shows the loading state, then toasts a failed load", async () => {
    const answer = deferred<unknown>();
    show({ winget_list_upgradable: () => answer.promise });
    expect(document.querySelector(".inventory-loading-title")!.textContent).toBe("Checking for updates…");
    expect(screen.getByRole("button", { name: "Checking…" })).toHaveProperty("disabled", true);
    answer.reject("powershell gone");
    await settle();
    expect(toasts()).toEqual([["toast-error", "Failed to list upgrades: powershell gone"]]);
  });
});

describe("upgrades", () => {
  it("runs one with the busy mark, shows its live log, and removes a success from the cached list", async () => {
    const run = deferred<ToolRunResult>();
    const { bridge, calls } = show({ winget_list_upgradable: async () => LIST, winget_upgrade: () => run.promise });
    await settle();
    act(() => fireEvent.click(row("curl").querySelector<HTMLInputElement>("input")!));
    expect(updateSelected().textContent).toBe("▶ Update Selected (5)");

    act(() => fireEvent.click(within(row("Git")).getByRole("button", { name: "Update" })));
    expect(calls("winget_upgrade")).toEqual([{ source: "winget", id: "Git.Git" }]);
    expect(busyTracker.isBusy("app-updater")).toBe(true);
    expect(within(row("Git")).getByRole("button", { name: "✕ Abort" }).getAttribute("title")).toBe("Abort this upgrade");
    expect(within(row("Git")).getByRole("button", { name: "…" })).toHaveProperty("disabled", true);
    for (const name of ["Firefox", "curl"]) {
      expect(within(row(name)).getByRole("button", { name: "Update" })).toHaveProperty("disabled", true);
      expect(row(name).querySelector("input")!.disabled).toBe(true);
    }
    expect(updateSelected().disabled).toBe(true);
    expect(screen.getByRole("button", { name: "🔄 Refresh" })).toHaveProperty("disabled", true);

    act(() => {
      bridge.emit("upd://line", { taskId: "Git.Git", line: "$ winget upgrade --id Git.Git --silent", stream: "info" });
      bridge.emit("upd://line", { taskId: "Git.Git", line: "Successfully installed", stream: "stdout" });
      bridge.emit("upd://line", { taskId: "scoop::curl", line: "another task", stream: "stdout" });
    });
    expect([...row("Git").querySelectorAll(".log-pane-line")].map((l) => [l.className, l.textContent])).toEqual([
      ["log-pane-line stream-info", "$ winget upgrade --id Git.Git --silent"],
      ["log-pane-line stream-stdout", "Successfully installed"],
    ]);

    await act(async () => run.resolve(done("Git.Git")));
    expect(toasts()).toEqual([["toast-success", "Git upgraded"]]);
    expect(busyTracker.isBusy("app-updater")).toBe(false);
    expect(rowNames()).not.toContain("Git");
    expect((pageDataCache.getEntry<UpgradablePackage[]>(APP_UPDATER_CACHE_KEY).data ?? []).map((p) => p.id)).not.toContain("Git.Git");
    // The list changed: everything left is selected again.
    expect(checked()).toBe(5);
    expect(updateSelected().textContent).toBe("▶ Update Selected (5)");
    // A task's lines outlive its row; another row opens its own log.
    act(() => fireEvent.click(within(row("curl")).getByRole("button", { name: "Log" })));
    expect(row("curl").querySelector(".log-pane-line")!.textContent).toBe("another task");
    act(() => fireEvent.click(within(row("curl")).getByRole("button", { name: "Hide log" })));
    expect(row("curl").querySelector(".log-pane")).toBeNull();
  });

  it.each<[string, Answer, Array<[string, string]>]>([
    ["an aborted run", async () => done("scoop::curl", { cancelled: true, ok: false, exitCode: 1 }), [["toast-success", "curl upgrade aborted"]]],
    ["a failed run", async () => done("scoop::curl", { ok: false, exitCode: 3 }), [["toast-error", "curl failed (exit 3)"]]],
    ["a refused command", async () => Promise.reject("rejected unsafe package id: curl"), [["toast-error", "Failed: rejected unsafe package id: curl"]]],
  ])("%s keeps the package and says so", async (_label, answer, shown) => {
    const { calls } = show({ winget_list_upgradable: async () => LIST, winget_upgrade: answer });
    await settle();
    act(() => fireEvent.click(within(row("curl")).getByRole("button", { name: "Update" })));
    await settle();
    expect(calls("winget_upgrade")).toEqual([{ source: "scoop", id: "curl" }]);
    expect(toasts()).toEqual(shown);
    expect(rowNames()).toContain("curl");
    expect(within(row("curl")).getByRole("button", { name: "Update" })).toHaveProperty("disabled", false);
  });

  it("upgrades the selected visible packages in list order, each after the previous one", async () => {
    const runs = new Map<string, ReturnType<typeof deferred<ToolRunResult>>>();
    const { calls } = show({
      winget_list_upgradable: async () => LIST,
      winget_upgrade: (args) => {
        const run = deferred<ToolRunResult>();
        runs.set(String(args.id), run);
        return run.promise;
      },
    });
    await settle();
    act(() => fireEvent.click(sourcePill(/npm/)));
    act(() => fireEvent.click(row("Firefox").querySelector<HTMLInputElement>("input")!));
    act(() => fireEvent.click(updateSelected()));
    const ids = () => calls("winget_upgrade").map((a) => a.id);
    // List order, not the display order (7-Zip is shown first).
    expect(ids()).toEqual(["Git.Git"]);
    await act(async () => runs.get("Git.Git")!.resolve(done("Git.Git", { ok: false, exitCode: 1 })));
    expect(ids()).toEqual(["Git.Git", "7zip.7zip"]);
    await act(async () => runs.get("7zip.7zip")!.resolve(done("7zip.7zip")));
    expect(ids()).toEqual(["Git.Git", "7zip.7zip", "curl"]);
    await act(async () => runs.get("curl")!.resolve(done("scoop::curl")));
    expect(toasts().map(([, t]) => t)).toEqual(["Git failed (exit 1)", "7-Zip upgraded", "curl upgraded"]);
  });

  it("goes on with the queue after the screen is left, busy and toasting until its last package", async () => {
    const runs = new Map<string, ReturnType<typeof deferred<ToolRunResult>>>();
    const bridge = installFakeBridge((name, args) => {
      if (name === "winget_list_upgradable") return Promise.resolve(LIST.slice(0, 2));
      if (name !== "winget_upgrade") return Promise.reject(`Command ${name} not found`);
      const run = deferred<ToolRunResult>();
      runs.set(String(args.id), run);
      return run.promise;
    });
    render(<ToastStack />);
    const screenView = render(<AppUpdaterPage />);
    await settle();
    act(() => fireEvent.click(updateSelected()));
    screenView.unmount();
    await act(async () => runs.get("Git.Git")!.resolve(done("Git.Git")));
    const ids = (bridge.transport.invoke as Mock).mock.calls.filter(([n]) => n === "winget_upgrade").map(([, a]) => a.id);
    expect(ids).toEqual(["Git.Git", "7zip.7zip"]);
    expect(busyTracker.isBusy("app-updater")).toBe(true);
    await act(async () => runs.get("7zip.7zip")!.resolve(done("7zip.7zip")));
    expect(toasts().map(([, t]) => t)).toEqual(["Git upgraded", "7-Zip upgraded"]);
    expect(busyTracker.isBusy("app-updater")).toBe(false);
  });

  it.each<[string, Answer, Array<[string, string]>]>([
    ["accepted", async () => true, [["toast-success", "Aborting curl…"]]],
    ["too late", async () => false, [["toast-error", "Couldn't abort curl - it may already be finishing."]]],
    ["failing", async () => Promise.reject("no such task"), [["toast-error", "Abort failed: no such task"]]],
  ])("an abort that is %s answers at once", async (_label, answer, shown) => {
    const { calls } = show({ winget_list_upgradable: async () => LIST, winget_upgrade: () => new Promise(() => {}), cancel_upgrade: answer });
    await settle();
    act(() => fireEvent.click(within(row("curl")).getByRole("button", { name: "Update" })));
    act(() => fireEvent.click(within(row("curl")).getByRole("button", { name: "✕ Abort" })));
    await settle();
    expect(calls("cancel_upgrade")).toEqual([{ taskId: "scoop::curl" }]);
    expect(toasts()).toEqual(shown);
  });

  it("keeps the newest 300 earlier lines and the new one", () => {
    let lines = appendLine(undefined, { line: "1", stream: "stdout" });
    for (let i = 2; i <= 302; i++) lines = appendLine(lines, { line: String(i), stream: "stdout" });
    expect(lines).toHaveLength(301);
    expect(lines[0]!.line).toBe("2");
    expect(lines.at(-1)!.line).toBe("302");
  });
});
