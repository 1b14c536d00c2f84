import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, type Mock } from "vitest";
import { ConfirmDialog } from "../components/confirm";
import { ToastStack } from "../components/toasts";
import { PerformancePage } from "../screens/performance/PerformancePage";
import {
  cpuText,
  looksLikeServiceApp,
  memoryText,
  nextSort,
  sleepToasts,
  timeAsleep,
  visibleApps,
  type RunningApp,
  type RunningAppsView,
} from "../screens/performance/performanceRules";
import { installFakeBridge } from "./fakeBridge";

const app = (name: string, over: Partial<RunningApp> = {}): RunningApp => ({
  app_id: `c:\\apps\\${name.toLowerCase()}.exe`,
  display_name: name,
  exe_path: `C:\\Apps\\${name}.exe`,
  memory_bytes: 1024 * 1024,
  cpu_percent: 1,
  impact: "low",
  instance_count: 1,
  instances: [{ pid: 10, started_at: 1_700_000_000 }],
  can_suspend: true,
  block_reason: null,
  ...over,
});

const names = (apps: RunningApp[]) => apps.map((a) => a.display_name);

describe("performance rules", () => {
  const apps = [
    app("beta", { cpu_percent: 5, memory_bytes: 10, impact: "high", instance_count: 3 }),
    app("Alpha", { cpu_percent: 5, memory_bytes: 30, impact: "low", instance_count: 1 }),
    app("gamma", { cpu_percent: 9, memory_bytes: 20, impact: "medium", instance_count: 3 }),
    app("Ālpha2", { cpu_percent: null, memory_bytes: 5, impact: "low", instance_count: 2 }),
  ];

  it.each([
    ["cpu", "asc", ["Ālpha2", "Alpha", "beta", "gamma"]],
    // Equal CPU: A before B ascending, B before A descending.
    ["cpu", "desc", ["gamma", "beta", "Alpha", "Ālpha2"]],
    ["memory", "desc", ["Alpha", "gamma", "beta", "Ālpha2"]],
    ["name", "asc", ["Alpha", "Ālpha2", "beta", "gamma"]],
    ["impact", "asc", ["Alpha", "Ālpha2", "gamma", "beta"]],
    ["procs", "desc", ["gamma", "beta", "Ālpha2", "Alpha"]],
  ] as const)("sorts by %s %s with the names breaking ties", (key, dir, expected) => {
    expect(names(visibleApps(apps, "", key, dir))).toEqual(expected);
  });

  it("filters by name or path, trimmed and in any case", () => {
    expect(names(visibleApps(apps, "  GAM ", "name", "asc"))).toEqual(["gamma"]);
    expect(names(visibleApps(apps, "LPHA", "name", "asc"))).toEqual(["Alpha", "Ālpha2"]);
    expect(names(visibleApps(apps, "c:\\apps\\b", "name", "asc"))).toEqual(["beta"]);
    expect(visibleApps(apps, "zzz", "name", "asc")).toEqual([]);
  });

  it.each([
    ["cpu", "desc", "memory", { key: "memory", dir: "desc" }],
    ["cpu", "desc", "name", { key: "name", dir: "asc" }],
    ["name", "asc", "name", { key: "name", dir: "desc" }],
    ["memory", "desc", "memory", { key: "memory", dir: "asc" }],
  ] as const)("from %s %s choosing %s", (key, dir, chosen, expected) => {
    expect(nextSort(key, dir, chosen)).toEqual(expected);
  });

  it.each([
    ["Code", "C:\\Anything\\x.exe", true],
    ["Tool", "C:\\Users\\me\\AppData\\Local\\Microsoft\\OneDrive\\OneDrive.exe", true],
    ["PostgreSQL Server", "C:\\pg\\bin\\pg.exe", true],
    ["Notepad", "C:\\Windows\\System32\\notepad.exe", false],
  ])("looksLikeServiceApp(%s, %s) is %s", (name, path, expected) => {
    expect(looksLikeServiceApp(name, path)).toBe(expected);
  });

  it.each([
    [0, "-"],
    [null, "-"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536 * 1024, "2 MB"],
    [1024 ** 3 * 1.25, "1.3 GB"],
  ])("memory %s reads %s", (bytes, text) => {
    expect(memoryText(bytes)).toBe(text);
  });

  it("writes CPU with one decimal, a missing figure as 0.0%", () => {
    expect(cpuText(12.345)).toBe("12.3%");
    expect(cpuText(null)).toBe("0.0%");
  });

  it.each([
    [-5, "just now"],
    [0.9, "just now"],
    [59, "59m ago"],
    [60, "1h ago"],
    [150, "2h ago"],
  ])("asleep %s minutes reads %s", (minutes, text) => {
    const now = 1_800_000_000_000;
    expect(timeAsleep(now - minutes * 60_000, now)).toBe(text);
  });

  it.each([
    [{ suspended: 1, skipped: 0, error: null }, [{ text: "Slept Tool", kind: "success" }]],
    [{ suspended: 3, skipped: 0, error: null }, [{ text: "Slept Tool (3 processes)", kind: "success" }]],
    [
      { suspended: 2, skipped: 1, error: "pid 9 no longer alive" },
      [
        { text: "Slept Tool (2 processes)", kind: "success" },
        { text: "pid 9 no longer alive", kind: "error" },
      ],
    ],
    [{ suspended: 0, skipped: 1, error: "refuse to suspend Corvantix itself" }, [{ text: "refuse to suspend Corvantix itself", kind: "error" }]],
    [{ suspended: 0, skipped: 0, error: null }, []],
  ])("a sleep answering %j toasts %j", (result, expected) => {
    expect(sleepToasts("Tool", result)).toEqual(expected);
  });
});

type Answers = Record<string, (args: Record<string, unknown>) => Promise<unknown>>;

function mount(answers: Answers) {
  const bridge = installFakeBridge((name, args) => (answers[name] ? answers[name]!(args) : Promise.reject(`Command ${name} not found`)));
  render(
    <>
      <PerformancePage />
      <ConfirmDialog />
      <ToastStack />
    </>,
  );
  const calls = (cmd: string) => (bridge.transport.invoke as Mock).mock.calls.filter(([n]) => n === cmd).map(([, a]) => a as Record<string, unknown>);
  return { calls };
}

const settle = () => act(async () => {});
const toasts = () => [...document.querySelectorAll(".toast")].map((t) => t.querySelector(".toast-body")!.textContent);
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;

describe("PerformancePage", () => {
  it("sleeps an app after the plain confirmation and reloads silently", async () => {
    let view: RunningAppsView = {
      active: [app("Notepad", { instance_count: 2, instances: [{ pid: 1, started_at: 5 }, { pid: 2, started_at: 6 }] })],
      sleeping: [],
    };
    const { calls } = mount({
      list_running_apps: async () => view,
      list_excluded_apps: async () => [],
      sleep_running_app: async () => {
        view = { active: [], sleeping: [{ ...view.active[0]!, suspended_at: Date.now() } as never] };
        return { suspended: 2, skipped: 0, error: null };
      },
    });
    await settle();
    expect(document.querySelector(".page-badge")!.textContent).toBe("1 apps");
    fireEvent.click(button("Sleep"));
    const dialog = await screen.findByRole("alertdialog");
    expect(within(dialog).getByText("Sleep Notepad?")).toBeTruthy();
    expect(within(dialog).getByText(/^Sleeping Notepad pauses all 2 of its processes/)).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Sleep app" }));
    await settle();
    expect(calls("sleep_running_app")).toEqual([
      { appId: "c:\\apps\\notepad.exe", instances: [{ pid: 1, started_at: 5 }, { pid: 2, started_at: 6 }] },
    ]);
    expect(toasts()).toContain("Slept Notepad (2 processes)");
    expect(calls("list_running_apps")).toHaveLength(2);
    fireEvent.click(screen.getByRole("tab", { name: /Sleeping/ }));
    expect(screen.getByText("just now")).toBeTruthy();
  });

  it("shows the system badge with the block reason, or System process", async () => {
    mount({
      list_running_apps: async () => ({
        active: [
          app("Svc", { can_suspend: false, block_reason: "Critical shell process", cpu_percent: 9 }),
          app("Other", { can_suspend: false, block_reason: null }),
        ],
        sleeping: [],
      }),
      list_excluded_apps: async () => [],
    });
    await settle();
    const badges = [...document.querySelectorAll(".perf-system-badge")].map((b) => b.getAttribute("title"));
    expect(badges).toEqual(["Critical shell process", "System process"]);
    expect(screen.queryByRole("button", { name: "Sleep" })).toBeNull();
  });

  it("sorts from the keyboard with aria-sort on the active header", async () => {
    mount({
      list_running_apps: async () => ({ active: [app("b", { cpu_percent: 1 }), app("a", { cpu_percent: 1 })], sleeping: [] }),
      list_excluded_apps: async () => [],
    });
    await settle();
    const rows = () => [...document.querySelectorAll(".perf-table tbody .perf-app-name")].map((n) => n.textContent);
    expect(rows()).toEqual(["b", "a"]);
    const appHeader = screen.getByRole("columnheader", { name: "App" });
    expect(appHeader.getAttribute("aria-sort")).toBe("none");
    fireEvent.keyDown(appHeader, { key: "Enter" });
    expect(appHeader.getAttribute("aria-sort")).toBe("ascending");
    expect(rows()).toEqual(["a", "b"]);
    fireEvent.keyDown(appHeader, { key: " " });
    expect(appHeader.getAttribute("aria-sort")).toBe("descending");
    expect(appHeader.querySelector(".perf-th-arrow")!.textContent).toBe("▼");
  });

  it("keeps the lists and toasts when a load fails; wakes, excludes and removes", async () => {
    let fail = false;
    const { calls } = mount({
      list_running_apps: async () => {
        if (fail) throw "boom";
        return { active: [app("Tool")], sleeping: [{ app_id: "c:\\z.exe", display_name: "Zed", exe_path: "c:\\z.exe", instances: [], suspended_at: 0 }] };
      },
      list_excluded_apps: async () => ["c:\\hidden.exe"],
      wake_running_app: async () => ({ suspended: 0, skipped: 0, error: "no lease for this app - refusing to wake (not ours)" }),
      add_excluded_app: async () => null,
      remove_excluded_app: async () => {
        throw "disk full";
      },
    });
    await settle();
    fail = true;
    fireEvent.click(button("↻ Refresh"));
    await settle();
    expect(toasts()).toContain("Couldn't list running apps: boom");
    expect(screen.getByText("Tool")).toBeTruthy();
    fail = false;

    fireEvent.click(button("Exclude"));
    await settle();
    expect(calls("add_excluded_app")).toEqual([{ appId: "c:\\apps\\tool.exe" }]);
    expect(toasts()).toContain("Excluded Tool");

    fireEvent.click(screen.getByRole("tab", { name: /Sleeping/ }));
    fireEvent.click(button("Wake"));
    await settle();
    expect(toasts()).toContain("no lease for this app - refusing to wake (not ours)");
    expect(button("Wake").disabled).toBe(false);

    fireEvent.click(screen.getByRole("tab", { name: /Excluded/ }));
    fireEvent.click(button("Remove"));
    await settle();
    expect(calls("remove_excluded_app")).toEqual([{ appId: "c:\\hidden.exe" }]);
    expect(toasts()).toContain("Failed: disk full");
  });
});
