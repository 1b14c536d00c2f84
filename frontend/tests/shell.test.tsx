import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi, type Mock } from "vitest";
import { useEffect, type ComponentType } from "react";
import { busyTracker } from "../bridge/busyTracker";
import { pageDataCache } from "../bridge/pageDataCache";
import { pipelineActivityStore } from "../state/activityFeed";
import { PREFS_EVENT } from "../state/preferences";
import { scanRegistry } from "../state/scanRegistry";
import { AppRoot } from "../shell/AppRoot";
import { screens, type ScreenProps } from "../shell/screens";
import type { PageSetter, ScreenId } from "../shell/routes";
import { installFakeBridge } from "./fakeBridge";

const modules = [
  { id: "system-junk", name: "System Junk", builtin: true },
  { id: "large-files", name: "Large files", builtin: true },
  { id: "mine-1", name: "Mine", builtin: false },
  { id: "mine-2", name: "Mine too", builtin: false },
];

type Answer = (args: Record<string, unknown>) => Promise<unknown>;

function start(answers: Record<string, Answer> = {}) {
  vi.useFakeTimers();
  // The first start's tour and reminder are tested on their own.
  localStorage.setItem("corvantix:tourDismissed", "1");
  localStorage.setItem("corvantix:smartReminderDismissedAt", String(Date.now()));
  const bridge = installFakeBridge((name, args) => {
    const answer = answers[name];
    if (answer) return answer(args);
    if (name === "list_modules") return Promise.resolve(modules);
    if (name === "list_pipelines") return Promise.resolve([{ id: "p1" }, { id: "p2" }, { id: "p3" }]);
    if (name === "consume_notification_inbox") return Promise.resolve([]);
    return Promise.resolve(null);
  });
  render(<AppRoot />);
  const names = () => (bridge.transport.invoke as Mock).mock.calls.map(([n]) => n as string);
  return { bridge, names };
}

const settle = () => act(async () => {});
const toasts = () => [...document.querySelectorAll(".toast")].map((t) => [t.className, t.querySelector(".toast-body")!.textContent]);
const heading = () => document.querySelector(".main h1")?.textContent;
const navItem = (label: string) =>
  [...document.querySelectorAll<HTMLButtonElement>(".nav-item")].find((b) => b.querySelector(".nav-label")!.textContent === label)!;

const originals = { ...screens };
function replaceScreen(id: ScreenId, component: ComponentType<ScreenProps>) {
  screens[id] = component;
}

afterEach(() => {
  Object.assign(screens, originals);
  pipelineActivityStore.clear();
  scanRegistry.clearHistory();
  for (const [id, state] of scanRegistry.entries()) if (state.scanning) scanRegistry.cancel(id);
  scanRegistry.clearHistory();
  pageDataCache.setData("page:pipelines", null);
});

describe("start-up", () => {
  it("loads modules, applies appearance and pushes the two settings, then binds the pipelines", async () => {
    const { names } = start();
    // The start screen's own loads run alongside, in no fixed order with these.
    const screenLoads = new Set(["list_scan_history", "get_disk_space"]);
    expect(names().filter((n) => !screenLoads.has(n))).toEqual([
      "list_modules",
      "window:set_decorations",
      "set_powershell_allowed",
      "set_global_ignore_paths",
      "list_pipelines",
    ]);
    const root = document.documentElement;
    expect([root.dataset.theme, root.dataset.accent, root.dataset.mica]).toEqual(["dark", "violet", "off"]);
    expect(root.style.getPropertyValue("--accent")).toBe("#7c5cff");
    expect([document.body.dataset.iconStyle, document.body.dataset.titlebar]).toEqual(["color", "native"]);
    expect(heading()).toBe("✨Smart Scan");
  });

  it("pushes the stored settings and appearance", () => {
    localStorage.setItem(
      "corvantix:prefs",
      JSON.stringify({ theme: "light", accent: "green", iconStyle: "mono", allowPowerShellModules: false, globalIgnorePaths: ["D:\\Games"] }),
    );
    const { bridge } = start();
    expect(bridge.transport.invoke).toHaveBeenCalledWith("set_powershell_allowed", { allowed: false });
    expect(bridge.transport.invoke).toHaveBeenCalledWith("set_global_ignore_paths", { paths: ["D:\\Games"] });
    expect(document.documentElement.dataset.theme).toBe("light");
    expect(document.body.dataset.iconStyle).toBe("mono");
  });

  it("switches theme and accent on every preferences event, without reload", () => {
    start();
    localStorage.setItem("corvantix:prefs", JSON.stringify({ theme: "light", accent: "rose" }));
    act(() => window.dispatchEvent(new Event(PREFS_EVENT)));
    expect(document.documentElement.dataset.theme).toBe("light");
    expect(document.documentElement.style.getPropertyValue("--accent")).toBe("#ff5c8a");
  });

  it("toasts a failed module load and lets screens stop waiting", async () => {
    const seen: Array<[number, boolean]> = [];
    replaceScreen("SmartScanPage", (props) => {
      seen.push([props.modules.length, props.modulesLoaded]);
      return null;
    });
    start({ list_modules: () => Promise.reject("catalogue unreadable") });
    await settle();
    expect(toasts()).toEqual([["toast toast-error", "Failed to load modules: catalogue unreadable"]]);
    expect(seen[seen.length - 1]).toEqual([0, true]);
  });

  it("tells the window once that its first screen is drawn, after the module list and a frame", async () => {
    let answer: (list: unknown) => void = () => {};
    const { names } = start({ list_modules: () => new Promise((resolve) => (answer = resolve)) });
    const drawn = () => names().filter((n) => n === "window:drawn").length;
    await settle();
    act(() => vi.advanceTimersByTime(1_000));
    expect(drawn()).toBe(0);
    await act(async () => answer(modules));
    expect(drawn()).toBe(0);
    act(() => vi.advanceTimersByTime(100));
    expect(drawn()).toBe(1);
    act(() => vi.advanceTimersByTime(10_000));
    expect(drawn()).toBe(1);
  });

  it("polls the inbox 2 s after start: a toast and an activity entry per notice", async () => {
    const { names } = start({
      consume_notification_inbox: () =>
        Promise.resolve([
          {
            kind: "pipeline-missing",
            timestamp: "2026-03-01T10:00:00Z",
            pipelineId: "gone",
            pipelineName: "Gone",
            runId: null,
            title: "Pipeline missing",
            body: "gone was deleted",
          },
        ]),
    });
    await settle();
    act(() => vi.advanceTimersByTime(1_999));
    expect(names()).not.toContain("consume_notification_inbox");
    act(() => vi.advanceTimersByTime(1));
    await settle();
    expect(toasts()).toContainEqual(["toast toast-error", "Pipeline missing · gone was deleted"]);
    expect(pipelineActivityStore.entries().map((e) => e.id)).toEqual(["2026-03-01T10:00:00Z:gone"]);
  });
});

describe("routing", () => {
  // Sidebar label, the heading of the page it opens, a text of that page.
  it.each([
    ["Health", "💚Health", "Live snapshot of the things that matter"],
    ["Junk", "🧹Junk", "Loading modules…"],
    ["Deep Clean", "🧼Deep Clean", "Loading modules…"],
    ["Disk Space", "🗄️Disk Space", "Large & Old"],
    ["Uninstall", "🗑️Uninstall", "Last used: any"],
    ["Startup", "🚀Startup", "Control everything that runs at Windows login."],
    ["App Updater", "📦App Updater", "Checking for updates…"],
    ["Privacy", "🛡️Privacy", "Harden all"],
    ["Browser Extensions", "🧩Browser Extensions", "Audit installed extensions"],
    ["Forensics", "🔬Forensics", "I understand - open Forensics"],
    ["Network", "🌐Network", "Active outbound TCP connections"],
    ["Performance", "⚡Performance0 apps", "Scanning processes…"],
    ["Drivers", "🧩Drivers", "Read-only inventory."],
    ["Bluetooth", "Bluetooth Devices", "Loading modules…"],
    ["Maintenance", "🛠️Maintenance", "One-click Windows repair"],
    ["Tweaks", "⚙️Tweaks", "Apply all"],
    ["Containers & VMs", "🗜️Containers & VMs", "Compaction uses"],
    ["Custom Scans", "🛠️Custom Scans", "Create new module"],
    ["Pipelines", "🧪Pipelines", "Loading pipelines…"],
    ["Settings", "⚙️Settings", "Appearance"],
    ["Audit Log", "📜Audit Log", "No audit entries"],
    ["Recovery", "♻️Recovery Center", "Drift snapshots"],
  ])("the sidebar entry %s opens %s and marks itself active", (label, title, text) => {
    start();
    act(() => fireEvent.click(navItem(label)));
    expect(heading()).toBe(title);
    expect(document.querySelector(".main")!.textContent).toContain(text);
    expect(document.querySelectorAll(".nav-item.active")).toHaveLength(1);
    expect(navItem(label).className).toBe("nav-item active");
  });

  it("the Bluetooth page says its module is missing only once the list is read without it", async () => {
    start();
    await settle();
    act(() => fireEvent.click(navItem("Bluetooth")));
    expect(document.querySelector(".main")!.textContent).toContain("Module not found");
    expect(document.querySelector(".main")!.textContent).not.toContain("Loading modules…");
  });

  it.each([
    ["AI Insights", "AI Insightsoffline"],
    ["Settings", "⚙️Settings"],
  ])("the footer button %s opens %s", (name, title) => {
    start();
    act(() => fireEvent.click(within(document.querySelector(".sidebar-footer")!).getByRole("button", { name })));
    expect(heading()).toBe(title);
  });

  it("hands a hub the alias's tab, starts it afresh on each id, and shows nothing for an unknown id", () => {
    const mounts: Array<string | null> = [];
    let go: (page: string) => void = () => {};
    replaceScreen("JunkPage", ({ tab, setPage }) => {
      go = setPage;
      // Runs once per mount: a new page id must mount the hub anew.
      useEffect(() => {
        mounts.push(tab);
      }, []);
      return <p>{`junk on ${tab ?? "default"}`}</p>;
    });
    start();
    act(() => fireEvent.click(navItem("Junk")));
    act(() => go("system-junk"));
    act(() => go("app-caches"));
    expect(mounts).toEqual([null, "system", "app"]);
    expect(document.querySelectorAll(".nav-item.active")).toHaveLength(0);
    act(() => go("no-such-page"));
    expect(document.querySelector(".main")!.children).toHaveLength(0);
    expect(document.querySelector(".sidebar")).not.toBeNull();
  });

  it("opens a hub on the tab the page setter names, in place of the alias's", () => {
    const mounts: Array<string | null> = [];
    let go: PageSetter = () => {};
    replaceScreen("JunkPage", ({ tab, setPage }) => {
      go = setPage;
      mounts.push(tab);
      return null;
    });
    start();
    act(() => fireEvent.click(navItem("Junk")));
    act(() => go("junk", "dev"));
    act(() => go("system-junk", "games"));
    act(() => go("system-junk"));
    expect(mounts).toEqual([null, "dev", "games", "system"]);
  });

  it("contains a failing screen and clears the failure when another page is chosen", () => {
    const quiet = vi.spyOn(console, "error").mockImplementation(() => {});
    replaceScreen("HealthPage", () => {
      throw new Error("metric missing");
    });
    start();
    act(() => fireEvent.click(navItem("Health")));
    expect(document.querySelector(".error-boundary h2")!.textContent).toBe("Something went wrong on health");
    act(() => fireEvent.click(navItem("Junk")));
    expect(document.querySelector(".error-boundary")).toBeNull();
    expect(heading()).toBe("🧹Junk");
    quiet.mockRestore();
  });
});

describe("sidebar", () => {
  it("shows the user-module and pipeline counts as badges", async () => {
    start();
    await settle();
    expect(navItem("Custom Scans").querySelector(".nav-badge")!.textContent).toBe("2");
    expect(navItem("Pipelines").querySelector(".nav-badge")!.textContent).toBe("3");
    expect(navItem("Health").querySelector(".nav-badge")).toBeNull();
  });

  it("shows no custom badge without user modules", async () => {
    start({ list_modules: () => Promise.resolve(modules.slice(0, 2)) });
    await settle();
    expect(navItem("Custom Scans").querySelector(".nav-badge")).toBeNull();
  });

  it("keeps a collapsed group across a reload and opens it again for its page", () => {
    start();
    const system = screen.getByRole("button", { name: /System/ });
    act(() => fireEvent.click(system));
    expect(system.getAttribute("aria-expanded")).toBe("false");
    expect(JSON.parse(localStorage.getItem("corvantix:sidebar-collapsed")!)).toEqual(["tools"]);
    expect(system.closest(".nav-group")!.className).toBe("nav-group collapsed");

    document.body.innerHTML = "";
    render(<AppRoot />);
    const again = screen.getByRole("button", { name: /System/ });
    expect(again.getAttribute("aria-expanded")).toBe("false");
    act(() => fireEvent.click(navItem("Drivers")));
    expect(again.getAttribute("aria-expanded")).toBe("true");
  });

  it.each([["not json"], ['["tools","nope"]'], ['{"tools":true}']])("opens every group for the stored value %s", (stored) => {
    localStorage.setItem("corvantix:sidebar-collapsed", stored);
    start();
    expect(document.querySelectorAll(".nav-group.collapsed")).toHaveLength(0);
  });

  it("marks busy pages and counts running work on the activity button", async () => {
    let finishScan!: (v: unknown) => void;
    const finishTask = new Map<string, (v: unknown) => void>();
    start({
      run_scan: () => new Promise((resolve) => (finishScan = resolve)),
      run_maintenance_task: ({ id }) => new Promise((resolve) => finishTask.set(id as string, resolve)),
    });
    const { maintenanceStore } = await import("../state/maintenanceStore");
    const badge = () => document.querySelector(".brand-activity-badge")?.textContent ?? null;
    const busy = (label: string) => navItem(label).querySelector(".nav-scan-indicator") !== null;
    expect(badge()).toBeNull();

    let release = () => {};
    act(() => {
      void scanRegistry.run("large-files").catch(() => {});
      void scanRegistry.run("bluetooth-cleanup").catch(() => {});
      release = busyTracker.markBusy("drivers");
    });
    expect([busy("Disk Space"), busy("Bluetooth"), busy("Drivers"), busy("Junk")]).toEqual([true, true, true, false]);
    expect(badge()).toBe("3");

    const task = { id: "sfc-scan", label: "SFC", icon: "", description: "", command: "", elevated: true, category: "Repair", risk: "low" };
    act(() => {
      void maintenanceStore.runTask(task);
      void maintenanceStore.runTask({ ...task, id: "chkdsk-c" });
    });
    expect(busy("Maintenance")).toBe(true);
    expect(badge()).toBe("4");

    act(() => {
      scanRegistry.cancel("large-files");
      scanRegistry.cancel("bluetooth-cleanup");
      release();
    });
    await act(async () => finishTask.get("sfc-scan")!({ taskId: "sfc-scan", exitCode: 0, ok: true, cancelled: false }));
    // One unit for maintenance however many tasks run.
    expect(badge()).toBe("1");
    await act(async () => finishTask.get("chkdsk-c")!({ taskId: "chkdsk-c", exitCode: 0, ok: true, cancelled: false }));
    expect(badge()).toBeNull();
    // The cancelled scans' late answers change nothing.
    await act(async () => finishScan({ module_id: "large-files", module_name: "x", items: [], total_size: 0, elapsed_ms: 1 }));
    expect(badge()).toBeNull();
  });

  it("opens the palette with a typed character and empties the box; a click opens it empty", () => {
    start();
    const box = screen.getByRole("textbox", { name: "Search Corvantix (opens command palette)" }) as HTMLInputElement;
    expect(box.placeholder).toBe("Search…  Ctrl+K");
    act(() => fireEvent.change(box, { target: { value: "d" } }));
    expect(box.value).toBe("");
    const input = () => within(screen.getByRole("dialog", { name: "Command palette" })).getByRole("combobox") as HTMLInputElement;
    expect(input().value).toBe("d");
    expect(document.activeElement).toBe(input());
    act(() => fireEvent.keyDown(input(), { key: "Escape" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    act(() => fireEvent.click(box));
    expect(input().value).toBe("");
  });

  it("opens the activity drawer from the activity button", () => {
    start();
    act(() => fireEvent.click(screen.getByRole("button", { name: "Activity" })));
    expect(screen.getByRole("dialog", { name: "Activity center" })).not.toBeNull();
  });

  it("toasts a scan that finishes on another page with the catalogue name", async () => {
    start({ run_scan: () => Promise.resolve({ module_id: "system-junk", module_name: "x", items: [{ path: "a" }, { path: "b" }], total_size: 2, elapsed_ms: 1 }) });
    await settle();
    act(() => fireEvent.click(navItem("Junk")));
    await act(async () => {
      await scanRegistry.run("system-junk");
    });
    expect(toasts()).toContainEqual(["toast toast-success", "System Junk scan complete · 2 items"]);
  });
});

describe("title bar", () => {
  it("is drawn only while the body says hidden, and follows the window's maximised state", async () => {
    const { bridge } = start({ "window:is_maximized": () => Promise.resolve(true) });
    expect(document.querySelector(".corvantix-titlebar")).toBeNull();
    act(() => document.body.setAttribute("data-titlebar", "hidden"));
    await settle();
    expect(document.querySelector(".corvantix-titlebar")).not.toBeNull();
    expect(screen.getByRole("button", { name: "Restore" })).not.toBeNull();
    act(() => fireEvent.click(screen.getByRole("button", { name: "Minimise" })));
    act(() => fireEvent.click(screen.getByRole("button", { name: "Close" })));
    expect(bridge.transport.invoke).toHaveBeenCalledWith("window:minimize", {});
    expect(bridge.transport.invoke).toHaveBeenCalledWith("window:close", {});

    (bridge.transport.invoke as Mock).mockImplementation((name: string) =>
      Promise.resolve(name === "window:is_maximized" ? false : null),
    );
    act(() => window.dispatchEvent(new Event("resize")));
    await settle();
    expect(screen.getByRole("button", { name: "Maximise" })).not.toBeNull();

    act(() => document.body.setAttribute("data-titlebar", "native"));
    await settle();
    expect(document.querySelector(".corvantix-titlebar")).toBeNull();
  });
});
