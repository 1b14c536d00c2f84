import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { pageDataCache } from "../bridge/pageDataCache";
import { resetAppIconCache } from "../components/AppIcon";
import { ConfirmDialog } from "../components/confirm";
import { ToastStack } from "../components/toasts";
import { BULK_PAUSE_MS, BULK_REFRESH_MS, InstalledAppsTab, UNINSTALLER_CACHE_KEY } from "../screens/uninstall/InstalledAppsTab";
import {
  DEFAULT_SORT,
  filterApps,
  formatInstallDate,
  headCheckState,
  lastUsedInfo,
  nextSort,
  passesThreshold,
  sortApps,
  toggleChip,
  vendorLink,
  type AppCategory,
  type InstalledApp,
  type SortState,
} from "../screens/uninstall/installedAppsRules";
import { installFakeBridge } from "./fakeBridge";

const DAY = 86_400;
// A fixed "now" at noon local time, so whole days do not depend on the hour the test runs.
const NOW_MS = new Date(2024, 5, 15, 12, 0, 0).getTime();
const daysAgo = (days: number) => NOW_MS / 1000 - days * DAY;

const app = (id: string, more: Partial<InstalledApp> = {}): InstalledApp => ({
  id,
  name: id,
  publisher: null,
  version: null,
  installDate: null,
  installLocation: null,
  iconPath: null,
  estimatedSizeKb: null,
  uninstallString: `C:\\${id}\\uninstall.exe`,
  quietUninstallString: null,
  quietUninstallSynthetic: false,
  source: "HKLM",
  urlInfoAbout: null,
  lastUsedUnix: null,
  category: "app",
  ...more,
});

describe("lastUsedInfo", () => {
  it.each([
    [0, "today", "muted"],
    [12, "12d ago", "muted"],
    [59, "59d ago", "muted"],
    [60, "2mo ago", "muted"],
    [130, "4mo ago", "muted"],
    [180, "6mo ago", "muted"],
    [181, "6mo ago", "warn"],
    [364, "12mo ago", "warn"],
    [365, "1.0y ago", "warn"],
    [366, "1.0y ago", "risky"],
    [511, "1.4y ago", "risky"],
  ])("%d days read %j with tone %s", (days, label, tone) => {
    expect(lastUsedInfo({ lastUsedUnix: daysAgo(days) }, NOW_MS)).toEqual({ daysAgo: days, label, tone });
  });

  it("counts whole days, rounded down", () => {
    expect(lastUsedInfo({ lastUsedUnix: daysAgo(59) - DAY + 1 }, NOW_MS)?.label).toBe("59d ago");
  });

  it("reads a time in the future as today", () => {
    expect(lastUsedInfo({ lastUsedUnix: daysAgo(-3) }, NOW_MS)).toEqual({ daysAgo: 0, label: "today", tone: "muted" });
  });

  it.each([[null], [0], [-5], [undefined]])("knows nothing for %j", (value) => {
    expect(lastUsedInfo({ lastUsedUnix: value }, NOW_MS)).toBeNull();
  });
});

describe("install date and threshold", () => {
  it.each([
    ["20221004", "2022-10-04"],
    ["2022-10-04", "2022-10-04"],
    ["4/10/2022", "4/10/2022"],
    [null, "-"],
    ["", "-"],
  ])("%j shows as %j", (date, shown) => {
    expect(formatInstallDate(date)).toBe(shown);
  });

  const installed = (installDate: string | null, lastUsedUnix: number | null = 0) => app("x", { installDate, lastUsedUnix });
  const fortyDaysBack = new Date(2024, 4, 6); // 40 days before NOW_MS
  const eight = `${fortyDaysBack.getFullYear()}${String(fortyDaysBack.getMonth() + 1).padStart(2, "0")}${String(fortyDaysBack.getDate()).padStart(2, "0")}`;
  const dashed = `${eight.slice(0, 4)}-${eight.slice(4, 6)}-${eight.slice(6)}`;

  it.each([
    ["the eight-digit day 40 days back, T 30", installed(eight), 30, true],
    ["the same day 40 days back, T 60", installed(eight), 60, false],
    ["the same day written with dashes, T 30", installed(dashed), 30, false],
    ["the same day written with dashes, T 0", installed(dashed), 0, true],
    ["no install date, T 30", installed(null), 30, false],
    ["an impossible day (13th month), T 30", installed("20231340"), 30, false],
    ["a launch 45 days ago, T 30", app("x", { lastUsedUnix: daysAgo(45), installDate: null }), 30, true],
    ["a launch exactly 30 days ago, T 30", app("x", { lastUsedUnix: daysAgo(30) }), 30, true],
    ["a launch 10 days ago wins over an old install date, T 30", app("x", { lastUsedUnix: daysAgo(10), installDate: "20000101" }), 30, false],
  ])("%s", (_case, subject, threshold, kept) => {
    expect(passesThreshold(subject, threshold, NOW_MS)).toBe(kept);
  });

  it("searches names and publishers, trimmed and in any case, within the chips that are on", () => {
    const list = [
      app("Zoom", { publisher: "Zoom Video" }),
      app("Paint", { publisher: "ACME" }),
      app("Acme Runtime", { category: "runtime" }),
      app("Other"),
    ];
    const names = (search: string, chips: AppCategory[]) =>
      filterApps(list, { chips: new Set(chips), search, thresholdDays: 0 }, NOW_MS).map((a) => a.name);
    expect(names("  acme ", ["app"])).toEqual(["Paint"]);
    expect(names("acme", ["app", "runtime"])).toEqual(["Paint", "Acme Runtime"]);
    expect(names("video", ["app"])).toEqual(["Zoom"]);
    expect(names("", ["app"])).toEqual(["Zoom", "Paint", "Other"]);
  });
});

describe("sorting", () => {
  // The back-end's order: by lower-cased name.
  const list = [
    app("alpha", { estimatedSizeKb: 100, installDate: "20230101", lastUsedUnix: 500 }),
    app("Beta", { estimatedSizeKb: null, installDate: null, lastUsedUnix: null }),
    app("charlie", { estimatedSizeKb: 100, installDate: "20220101", lastUsedUnix: 900 }),
    app("delta", { estimatedSizeKb: 300, installDate: "20230101", lastUsedUnix: 500 }),
    app("echo", { estimatedSizeKb: 0, installDate: null, lastUsedUnix: null }),
  ];
  it.each<[string, SortState, string[]]>([
    ["size descending, ties in the back-end's order", DEFAULT_SORT, ["delta", "alpha", "charlie", "Beta", "echo"]],
    ["size ascending, ties still in the back-end's order", { key: "size", dir: "asc" }, ["Beta", "echo", "alpha", "charlie", "delta"]],
    ["name ascending by locale", { key: "name", dir: "asc" }, ["alpha", "Beta", "charlie", "delta", "echo"]],
    ["name descending", { key: "name", dir: "desc" }, ["echo", "delta", "charlie", "Beta", "alpha"]],
    ["install date descending, none last", { key: "date", dir: "desc" }, ["alpha", "delta", "charlie", "Beta", "echo"]],
    ["last used ascending, none first", { key: "lastUsed", dir: "asc" }, ["Beta", "echo", "alpha", "delta", "charlie"]],
  ])("%s", (_case, sort, order) => {
    expect(sortApps(list, sort).map((a) => a.id)).toEqual(order);
    expect(list.map((a) => a.id)).toEqual(["alpha", "Beta", "charlie", "delta", "echo"]); // a copy is sorted
  });

  it.each<[SortState, "name" | "size" | "date" | "lastUsed", SortState]>([
    [DEFAULT_SORT, "name", { key: "name", dir: "asc" }],
    [{ key: "name", dir: "asc" }, "size", { key: "size", dir: "desc" }],
    [DEFAULT_SORT, "date", { key: "date", dir: "desc" }],
    [DEFAULT_SORT, "lastUsed", { key: "lastUsed", dir: "desc" }],
    [DEFAULT_SORT, "size", { key: "size", dir: "asc" }],
    [{ key: "name", dir: "asc" }, "name", { key: "name", dir: "desc" }],
  ])("from %j a click on %s gives %j", (from, key, to) => {
    expect(nextSort(from, key)).toEqual(to);
  });
});

describe("chips and head checkbox", () => {
  it("keeps the last chip on and toggles the others", () => {
    const only = new Set<AppCategory>(["app"]);
    expect(toggleChip(only, "app")).toBe(only);
    expect([...toggleChip(only, "driver")]).toEqual(["app", "driver"]);
    expect([...toggleChip(new Set<AppCategory>(["app", "driver"]), "app")]).toEqual(["driver"]);
  });

  it.each([
    [0, 0, "none"],
    [0, 3, "none"],
    [2, 3, "mixed"],
    [3, 3, "all"],
    [4, 3, "none"], // hidden selected rows make the count larger than the visible rows
    [1, 0, "none"],
  ])("%d selected of %d visible: %s", (selected, visible, state) => {
    expect(headCheckState(selected, visible)).toBe(state);
  });

  it.each([
    ["https://acme.example/about", "https://acme.example/about"],
    [" http://acme.example ", "http://acme.example/"],
    ["javascript:alert(1)", null],
    ["JavaScript:alert(1)", null],
    ["file:///C:/Windows/System32/calc.exe", null],
    ["acme.example", null],
    [null, null],
  ])("vendor address %j links to %j", (url, link) => {
    expect(vendorLink(url)).toBe(link);
  });
});

describe("InstalledAppsTab", () => {
  beforeEach(() => {
    pageDataCache.setData(UNINSTALLER_CACHE_KEY, null);
    resetAppIconCache();
  });

  const LIST = [
    app("HKLM::acme", {
      name: "Acme Paint",
      publisher: "Acme",
      version: "2.1",
      installDate: "20230301",
      estimatedSizeKb: 2048,
      installLocation: "C:\\Program Files\\Acme Paint\\",
      quietUninstallString: 'MsiExec.exe /X{1} /quiet /norestart',
      quietUninstallSynthetic: true,
      urlInfoAbout: "javascript:alert(1)",
    }),
    app("HKLM::vc", {
      name: "Microsoft Visual C++ 2022",
      publisher: "Microsoft Corporation",
      category: "runtime",
      estimatedSizeKb: 20_000,
      quietUninstallString: '"C:\\vc.exe" /uninstall /quiet',
    }),
    app("HKCU::timer", { name: "Timer Tool", estimatedSizeKb: 100, urlInfoAbout: "https://timer.example/" }),
    app("HKLM::zoom", { name: " zoom", publisher: "Zoom Video", estimatedSizeKb: 5000 }),
  ];

  function mount(answers: Record<string, (args: Record<string, unknown>) => Promise<unknown>>) {
    const bridge = installFakeBridge((name, args) => (answers[name] ? answers[name]!(args) : Promise.reject(`Command ${name} not found`)));
    const view = render(
      <>
        <InstalledAppsTab />
        <ConfirmDialog />
        <ToastStack />
      </>,
    );
    const calls = (cmd: string) => (bridge.transport.invoke as Mock).mock.calls.filter(([n]) => n === cmd).map(([, a]) => a);
    return { calls, view };
  }
  const settle = () => act(async () => {});
  const rowNames = () => [...document.querySelectorAll(".apps-row .app-name")].map((n) => n.textContent);
  const rowOf = (name: string) =>
    [...document.querySelectorAll<HTMLElement>(".apps-row-group")].find((g) => g.querySelector(".app-name")!.textContent === name)!;
  const toasts = () => [...document.querySelectorAll(".toast")].map((t) => t.querySelector(".toast-body")!.textContent);
  const chip = (label: string) => screen.getByRole("button", { name: new RegExp(`^${label}\\d+$`) });
  const headBox = () => screen.getByRole("checkbox", { name: "Select all visible apps" }) as HTMLInputElement;
  const bulkButton = () => document.querySelector(".single-scan-toolbar .btn-danger") as HTMLButtonElement;
  const confirmDialog = () => screen.getByRole("alertdialog");
  const answerConfirm = async (yes: boolean) => {
    fireEvent.click(within(confirmDialog()).getByRole("button", { name: yes ? /^Uninstall/ : "Cancel" }));
    await settle();
  };

  it("lists the apps by size with their columns, counts every category and sorts on the heads", async () => {
    mount({ list_installed_apps: async () => LIST, app_icon_for: async () => null });
    await settle();
    expect(rowNames()).toEqual([" zoom", "Acme Paint", "Timer Tool"]);
    const acme = rowOf("Acme Paint");
    expect([...acme.querySelectorAll(".apps-row > .apps-col")].map((c) => c.textContent)).toEqual([
      "",
      "›",
      "AAcme PaintAcme",
      "2023-03-01",
      "-",
      "2.00 MB",
      "Uninstall▾",
    ]);
    expect(rowOf(" zoom").querySelector(".app-icon-fallback")!.textContent).toBe("Z");
    expect(chip("Apps").getAttribute("title")).toBe("Hide apps (3)");
    expect(chip("Runtimes").getAttribute("title")).toBe("Show runtimes (1)");
    expect(chip("Drivers").textContent).toBe("🔌Drivers0");

    const head = (label: string) => screen.getByRole("columnheader", { name: new RegExp(`^${label}`) });
    expect(head("Size").textContent).toBe("Size ▼");
    fireEvent.click(head("Name"));
    expect(head("Name").textContent).toBe("Name ▲");
    expect(head("Size").textContent).toBe("Size");
    expect(rowNames()).toEqual([" zoom", "Acme Paint", "Timer Tool"]);
    fireEvent.click(head("Name"));
    expect(rowNames()).toEqual(["Timer Tool", "Acme Paint", " zoom"]);

    fireEvent.change(screen.getByPlaceholderText("Search by name or publisher…"), { target: { value: "ACME" } });
    expect(rowNames()).toEqual(["Acme Paint"]);
    fireEvent.change(screen.getByPlaceholderText("Search by name or publisher…"), { target: { value: "nothing" } });
    expect(screen.getByText("No apps match")).toBeTruthy();
    expect(screen.getByText("Try clearing filters or search.")).toBeTruthy();
  });

  it("expands a row to its details, with a vendor link only for a web address", async () => {
    const { calls } = mount({ list_installed_apps: async () => LIST, app_icon_for: async () => null, "opener:open_url": async () => null });
    await settle();
    const acme = rowOf("Acme Paint");
    fireEvent.click(within(acme).getByRole("button", { name: "Show details" }));
    expect(acme.className).toContain("open");
    expect(within(acme).getByRole("button", { name: "Hide details" })).toBeTruthy();
    const terms = [...acme.querySelectorAll("dt")].map((t) => t.textContent);
    expect(terms).toEqual(["Version", "Publisher", "Install location", "Source", "Uninstall string", "Silent uninstall (inferred)", "Vendor URL"]);
    const values = [...acme.querySelectorAll("dd")].map((d) => d.textContent);
    expect(values.slice(0, 4)).toEqual(["2.1", "Acme", "C:\\Program Files\\Acme Paint\\", "HKLM"]);
    // Registry text that names a script stays text.
    expect(acme.querySelector("dd a")).toBeNull();
    expect(values[6]).toBe("javascript:alert(1)");

    const timer = rowOf("Timer Tool");
    fireEvent.click(within(timer).getByRole("button", { name: "Show details" }));
    expect([...timer.querySelectorAll("dt")].map((t) => t.textContent)).toEqual(["Version", "Publisher", "Install location", "Source", "Uninstall string", "Vendor URL"]);
    expect([...timer.querySelectorAll("dd")].slice(0, 3).map((d) => d.textContent)).toEqual(["-", "-", "-"]);
    const link = timer.querySelector("dd a") as HTMLAnchorElement;
    expect(link.getAttribute("rel")).toBe("noopener noreferrer");
    fireEvent.click(link);
    await settle();
    expect(calls("opener:open_url")).toEqual([{ url: "https://timer.example/" }]);
  });

  it("keeps the last chip on, clears the selection on a chip change and drives the head checkbox", async () => {
    mount({ list_installed_apps: async () => LIST, app_icon_for: async () => null });
    await settle();
    fireEvent.click(screen.getByRole("checkbox", { name: "Select Timer Tool" }));
    expect(headBox().indeterminate).toBe(true);
    expect(headBox().checked).toBe(false);
    expect(screen.getByRole("button", { name: "Uninstall (1)" })).toBeTruthy();

    fireEvent.click(chip("Apps")); // the only chip that is on
    expect(chip("Apps").getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByRole("button", { name: "Uninstall (1)" })).toBeTruthy();

    fireEvent.click(headBox());
    expect(headBox().checked).toBe(true);
    expect(headBox().indeterminate).toBe(false);
    expect(screen.getByRole("button", { name: "Uninstall (3)" })).toBeTruthy();
    fireEvent.click(headBox());
    expect(headBox().checked).toBe(false);

    fireEvent.click(screen.getByRole("checkbox", { name: "Select Timer Tool" }));
    fireEvent.click(chip("Drivers"));
    expect(chip("Drivers").getAttribute("title")).toBe("Hide drivers (0)");
    expect(bulkButton().textContent).toBe("Uninstall");
    expect(bulkButton().disabled).toBe(true);
    fireEvent.click(chip("Apps"));
    expect(screen.getByText("No apps match")).toBeTruthy();
    expect(headBox().checked).toBe(false);
  });

  it("asks before a single uninstall and tells each outcome", async () => {
    let answer: (args: Record<string, unknown>) => Promise<unknown> = async () => ({ id: "x", launched: true, error: null });
    const { calls } = mount({
      list_installed_apps: async () => LIST,
      app_icon_for: async () => null,
      uninstall_app: (args) => answer(args),
    });
    await settle();
    const acme = rowOf("Acme Paint");
    fireEvent.click(within(acme).getByRole("button", { name: "Uninstall" }));
    await settle();
    expect(within(confirmDialog()).getByText("Uninstall Acme Paint?")).toBeTruthy();
    expect(
      within(confirmDialog()).getByText("This will launch Acme Paint's uninstaller. The uninstaller is run by Windows; Corvantix only triggers it."),
    ).toBeTruthy();
    await answerConfirm(false);
    expect(calls("uninstall_app")).toEqual([]);

    // The silent item: inferred here, with its tooltip.
    fireEvent.click(within(acme).getByRole("button", { name: "More options" }));
    const item = within(acme).getByRole("menuitem", { name: "Silent uninstall (inferred)" });
    expect(item.getAttribute("title")).toMatch(/^No vendor-provided silent flag/);
    fireEvent.click(item);
    await settle();
    expect(within(confirmDialog()).getByText(/^This will launch Acme Paint's uninstaller in silent mode\./)).toBeTruthy();
    let release: () => void = () => {};
    answer = () => new Promise((resolve) => (release = () => resolve({ id: "x", launched: true, error: null })));
    await answerConfirm(true);
    const primary = within(acme).getByRole("button", { name: "…" }) as HTMLButtonElement;
    expect(primary.disabled).toBe(true);
    await act(async () => release());
    expect(within(acme).getByRole("button", { name: "Uninstall" })).toBeTruthy();
    expect(calls("uninstall_app")).toEqual([{ appId: "HKLM::acme", quiet: true }]);

    answer = async () => ({ id: "x", launched: false, error: "No uninstall command available" });
    fireEvent.click(within(acme).getByRole("button", { name: "Uninstall" }));
    await settle();
    await answerConfirm(true);
    answer = async () => ({ id: "x", launched: false, error: null });
    fireEvent.click(within(acme).getByRole("button", { name: "Uninstall" }));
    await settle();
    await answerConfirm(true);
    answer = () => Promise.reject("App not found: HKLM::acme");
    fireEvent.click(within(acme).getByRole("button", { name: "Uninstall" }));
    await settle();
    await answerConfirm(true);
    expect(toasts()).toEqual([
      "Uninstaller launched for Acme Paint",
      "Failed to launch uninstaller for Acme Paint: No uninstall command available",
      "Failed to launch uninstaller for Acme Paint: unknown",
      "Uninstall failed: App not found: HKLM::acme",
    ]);
    expect(within(acme).getByRole("button", { name: "Uninstall" })).toBeTruthy(); // never stuck
    // A row without a quiet command has no menu.
    expect(within(rowOf("Timer Tool")).queryByRole("button", { name: "More options" })).toBeNull();
  });

  it("bulk: the back-end's order with hidden rows, quiet where possible, 600 ms apart, then one refresh", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: false });
    let lists = 0;
    const { calls } = mount({
      list_installed_apps: async () => {
        lists += 1;
        return LIST;
      },
      app_icon_for: async () => null,
      uninstall_app: async (args) => ({ id: args.appId, launched: true, error: null }),
    });
    await settle();
    fireEvent.click(chip("Runtimes"));
    fireEvent.click(screen.getByRole("checkbox", { name: "Select Microsoft Visual C++ 2022" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Select Timer Tool" }));
    fireEvent.click(screen.getByRole("checkbox", { name: "Select Acme Paint" }));
    // The runtime row is hidden by search now, and still goes.
    fireEvent.change(screen.getByPlaceholderText("Search by name or publisher…"), { target: { value: "tool" } });
    expect(rowNames()).not.toContain("Microsoft Visual C++ 2022");

    fireEvent.click(screen.getByRole("button", { name: "Uninstall (3)" }));
    await settle();
    expect(within(confirmDialog()).getByText("Uninstall 3 apps?")).toBeTruthy();
    expect(
      within(confirmDialog()).getByText(
        "Each uninstaller will be launched in turn. UAC may prompt for elevation. This cannot be undone from inside Corvantix.",
      ),
    ).toBeTruthy();
    fireEvent.click(within(confirmDialog()).getByRole("button", { name: "Uninstall 3" }));
    await settle();
    expect(calls("uninstall_app")).toHaveLength(1);
    await act(async () => void vi.advanceTimersByTime(BULK_PAUSE_MS - 1));
    expect(calls("uninstall_app")).toHaveLength(1);
    await act(async () => void vi.advanceTimersByTime(1));
    expect(calls("uninstall_app")).toHaveLength(2);
    await act(async () => void vi.advanceTimersByTime(BULK_PAUSE_MS));
    await act(async () => void vi.advanceTimersByTime(BULK_PAUSE_MS));
    expect(calls("uninstall_app")).toEqual([
      { appId: "HKLM::acme", quiet: true }, // only a synthesised quiet command: still quiet
      { appId: "HKLM::vc", quiet: true },
      { appId: "HKCU::timer", quiet: false },
    ]);
    expect(lists).toBe(1);
    expect(screen.getByRole("button", { name: "Uninstall (3)" })).toBeTruthy();
    await act(async () => void vi.advanceTimersByTime(BULK_REFRESH_MS - 1));
    expect(lists).toBe(1);
    await act(async () => void vi.advanceTimersByTime(1));
    expect(lists).toBe(2);
    expect(bulkButton().textContent).toBe("Uninstall"); // the selection went with the refresh
  });

  it("bulk: leaving the tab cancels the pending refresh", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: false });
    let lists = 0;
    const { view } = mount({
      list_installed_apps: async () => {
        lists += 1;
        return LIST;
      },
      app_icon_for: async () => null,
      uninstall_app: async () => ({ launched: true }),
    });
    await settle();
    fireEvent.click(screen.getByRole("checkbox", { name: "Select Timer Tool" }));
    fireEvent.click(screen.getByRole("button", { name: "Uninstall (1)" }));
    await settle();
    expect(within(confirmDialog()).getByText("Uninstall 1 app?")).toBeTruthy();
    fireEvent.click(within(confirmDialog()).getByRole("button", { name: "Uninstall 1" }));
    await settle();
    await act(async () => void vi.advanceTimersByTime(BULK_PAUSE_MS));
    view.unmount();
    await act(async () => void vi.advanceTimersByTime(BULK_REFRESH_MS * 2));
    expect(lists).toBe(1);
  });

  it("labels loading and refreshing, and toasts a failed load once while the old list stays", async () => {
    let release: (value: unknown) => void = () => {};
    let fail: (error: unknown) => void = () => {};
    let round = 0;
    mount({
      app_icon_for: async () => null,
      list_installed_apps: () =>
        new Promise((resolve, reject) => {
          round += 1;
          if (round === 1) release = resolve;
          else fail = reject;
        }),
    });
    await settle();
    const refresh = () => document.querySelector(".single-scan-toolbar button") as HTMLButtonElement;
    expect(refresh().textContent).toBe("Loading…");
    expect(refresh().disabled).toBe(true);
    expect(screen.getByText("Reading the installed-apps registry…")).toBeTruthy();
    await act(async () => release(LIST));
    expect(refresh().textContent).toBe("🔄 Refresh");
    fireEvent.click(refresh());
    await settle();
    expect(refresh().textContent).toBe("Refreshing…");
    expect(refresh().disabled).toBe(false);
    expect(screen.getByText("Walking ARP keys, joining UserAssist for last-used, and resolving install dates.")).toBeTruthy();
    await act(async () => fail("installed-apps scanner panicked: boom"));
    expect(toasts()).toEqual(["Failed to list apps: installed-apps scanner panicked: boom"]);
    expect(rowNames()).toEqual([" zoom", "Acme Paint", "Timer Tool"]);
  });
});
