import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { api } from "../bridge/api";
import { listenEvent } from "../bridge/bridge";
import type { ToolRunResult } from "../bridge/types";
import { ConfirmDialog } from "../components/confirm";
import { resetElevationAnswer } from "../components/ElevationBanner";
import { setRestorePointStatus } from "../components/restorePoint";
import { ToastStack } from "../components/toasts";
import { MaintenancePage } from "../screens/maintenance/MaintenancePage";
import { formatMaintenanceAgo, maintenanceSections } from "../screens/maintenance/maintenanceRules";
import { MaintenanceStore, type MaintenanceTask } from "../state/maintenanceStore";
import { installFakeBridge } from "./fakeBridge";
import { deferred, settle, toastTexts } from "./screenHarness";

afterEach(() => {
  setRestorePointStatus(null);
  resetElevationAnswer();
});

const task = (id: string, label: string, more: Partial<MaintenanceTask> = {}): MaintenanceTask => ({
  id,
  label,
  icon: "🔧",
  description: `${label} description`,
  command: `${id}.exe /go`,
  elevated: true,
  category: "Repair",
  risk: "low",
  ...more,
});

const TASKS = [
  task("sfc-scan", "SFC Scan"),
  task("storage-cleanup", "Storage Cleanup", { category: "Cache", risk: "high", description: "Cleans component store backups (irreversible)." }),
  task("trim-volumes", "Optimize / TRIM volumes"),
  task("net-flushdns", "Flush DNS Cache", { category: "Network", elevated: false }),
];

function mount(answers: Record<string, (args: Record<string, unknown>) => Promise<unknown>>) {
  const bridge = installFakeBridge((name, args) =>
    answers[name] ? answers[name]!(args) : Promise.reject(`Command ${name} not found`),
  );
  const store = new MaintenanceStore({
    listTasks: async () => TASKS,
    runTask: api.runMaintenanceTask,
    cancelTask: api.cancelMaintenanceTask,
    listenLines: (handler) => listenEvent("maint://line", (event) => handler(event.payload)),
  });
  render(
    <>
      <MaintenancePage store={store} />
      <ToastStack />
      <ConfirmDialog />
    </>,
  );
  const calls = () => bridge.transport.invoke.mock.calls.map(([name]) => name);
  return { bridge, store, calls };
}

const card = (id: string) => document.querySelector(`[data-task="${id}"]`) as HTMLElement;
const dialogTitle = () => document.querySelector(".confirm-modal h2, .confirm-modal [role=heading], .confirm-title")?.textContent;
const clickDialog = async (label: string) => {
  fireEvent.click(within(document.querySelector(".confirm-modal") as HTMLElement).getByRole("button", { name: label }));
  await settle();
};

describe("maintenance rules", () => {
  const now = Date.parse("2026-12-16T12:00:00Z");
  it.each([
    [0, "just now"],
    [29_999, "just now"],
    [30_000, "0m ago"],
    [61_000, "1m ago"],
    [3_599_999, "59m ago"],
    [3_600_000, "1h ago"],
    [86_399_999, "23h ago"],
  ])("%i ms ago reads %s", (elapsed, text) => {
    expect(formatMaintenanceAgo(now - elapsed, now)).toBe(text);
  });

  it("falls back to the local date and time after a day", () => {
    const at = now - 86_400_000;
    expect(formatMaintenanceAgo(at, now)).toBe(new Date(at).toLocaleString());
  });

  it("orders the sections by first occurrence, the tasks by the list", () => {
    expect(maintenanceSections(TASKS).map((s) => [s.category, s.tasks.map((t) => t.id)])).toEqual([
      ["Repair", ["sfc-scan", "trim-volumes"]],
      ["Cache", ["storage-cleanup"]],
      ["Network", ["net-flushdns"]],
    ]);
  });
});

describe("maintenance screen", () => {
  it("shows the cards with their pills; a low-risk task runs at once and shows its badge", async () => {
    const run = deferred<ToolRunResult>();
    const { bridge } = mount({ is_elevated: async () => true, run_maintenance_task: () => run.promise });
    await settle();
    expect([...document.querySelectorAll(".maint-section-title")].map((t) => t.textContent)).toEqual([
      "Repair",
      "Cache",
      "Network",
    ]);
    expect([...card("net-flushdns").querySelectorAll(".pill")].map((p) => p.textContent)).toEqual(["low risk"]);
    expect([...card("storage-cleanup").querySelectorAll(".pill")].map((p) => [p.textContent, p.className])).toEqual([
      ["UAC", "pill pill-muted"],
      ["high risk", "pill pill-risky"],
    ]);
    expect(within(card("net-flushdns")).getByText("Not run yet")).toBeTruthy();

    fireEvent.click(within(card("net-flushdns")).getByRole("button", { name: "▶ Run" }));
    await settle();
    expect(document.querySelector(".confirm-modal")).toBeNull();
    expect(card("net-flushdns").className).toBe("maint-card is-running");
    act(() => bridge.emit("maint://line", { taskId: "net-flushdns", line: "$ ipconfig.exe /flushdns", stream: "info" }));
    act(() => bridge.emit("maint://line", { taskId: "net-flushdns", line: "Flushed.", stream: "stdout" }));
    expect(card("net-flushdns").querySelector(".maint-running")!.textContent).toBe("Running… 2 lines");

    // The log follows the store while it is open; Clear is off while the task runs.
    fireEvent.click(within(card("net-flushdns")).getByRole("button", { name: "Log" }));
    const modal = screen.getByRole("dialog", { name: "Flush DNS Cache log" });
    expect(modal.querySelector(".maint-log-sub")!.textContent).toBe("Running…");
    expect((within(modal).getByRole("button", { name: "Clear" }) as HTMLButtonElement).disabled).toBe(true);
    act(() => bridge.emit("maint://line", { taskId: "net-flushdns", line: "third", stream: "stderr" }));
    expect([...modal.querySelectorAll(".log-pane-line")].map((l) => [l.textContent, l.className])).toEqual([
      ["$ ipconfig.exe /flushdns", "log-pane-line stream-info"],
      ["Flushed.", "log-pane-line stream-stdout"],
      ["third", "log-pane-line stream-stderr"],
    ]);

    await act(async () => run.resolve({ taskId: "net-flushdns", exitCode: 0, ok: true, cancelled: false }));
    expect(modal.querySelector(".maint-log-sub")!.textContent).toBe("3 lines");
    fireEvent.click(within(modal).getByRole("button", { name: "Clear" }));
    expect(within(modal).getByText("No output yet.")).toBeTruthy();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Flush DNS Cache log" })).toBeNull();
    expect(card("net-flushdns").querySelector(".maint-last-run .pill")!.textContent).toBe("✓ exit 0");
    expect(card("net-flushdns").querySelector(".maint-last-run-time")!.textContent).toBe("just now");
    expect(toastTexts()).toEqual([["toast-success", "Flush DNS Cache finished (exit 0)"]]);
  });

  it("a high-risk task asks first, then offers a restore point, and runs whatever that offer gave", async () => {
    const { calls } = mount({
      is_elevated: async () => true,
      create_restore_point: async () => Promise.reject("UAC refused"),
      run_maintenance_task: async () => ({ taskId: "storage-cleanup", exitCode: 1, ok: false, cancelled: false }),
    });
    await settle();
    const run = () => fireEvent.click(within(card("storage-cleanup")).getByRole("button", { name: "▶ Run" }));
    run();
    await settle();
    expect(dialogTitle()).toBe("Storage Cleanup is irreversible");
    await clickDialog("Cancel");
    expect(calls()).not.toContain("run_maintenance_task");

    run();
    await settle();
    await clickDialog("Run");
    expect(dialogTitle()).toBe("Create restore point?");
    expect(document.querySelector(".confirm-modal")!.textContent).toContain('"Corvantix: Storage Cleanup"');
    await clickDialog("Create");
    await settle();
    expect(calls().filter((c) => c === "run_maintenance_task")).toHaveLength(1);
    expect(card("storage-cleanup").querySelector(".maint-last-run .pill")!.className).toBe("pill pill-risky");
    expect(card("storage-cleanup").querySelector(".maint-last-run .pill")!.textContent).toBe("✗ exit 1");
    expect(toastTexts()).toEqual([
      ["toast-error", "Restore point failed: UAC refused"],
      ["toast-error", "Storage Cleanup finished with errors (exit 1)"],
    ]);
  });

  it.each([
    [
      "sfc-scan",
      "SFC Scan",
      "We'll terminate the elevated worker and any helpers it spawned. The task will exit non-zero. Continue?",
      true,
      ["toast-success", "Aborting SFC Scan…"],
    ],
    [
      "net-flushdns",
      "Flush DNS Cache",
      "This will terminate every process started by this task and any children it spawned. Continue?",
      false,
      ["toast-error", "Couldn't abort Flush DNS Cache - it may already be finishing."],
    ],
  ])("aborting %s asks with its text and answers the cancel at once", async (id, label, message, cancelled, toast) => {
    const run = deferred<ToolRunResult>();
    mount({
      is_elevated: async () => true,
      run_maintenance_task: () => run.promise,
      cancel_maintenance_task: async () => cancelled,
    });
    await settle();
    fireEvent.click(within(card(id)).getByRole("button", { name: "▶ Run" }));
    await settle();
    fireEvent.click(within(card(id)).getByRole("button", { name: "✕ Abort" }));
    await settle();
    expect(dialogTitle()).toBe(`Abort ${label}?`);
    expect(document.querySelector(".confirm-modal")!.textContent).toContain(message);
    await clickDialog("Abort");
    expect(toastTexts()).toEqual([toast]);
    await act(async () => run.resolve({ taskId: id, exitCode: 1, ok: false, cancelled: true }));
    expect(card(id).querySelector(".maint-last-run .pill")!.textContent).toBe("✕ Aborted");
    expect(toastTexts()[1]).toEqual(["toast-success", `${label} aborted`]);
  });

  it("a failed run toasts \"Failed: \", leaves the running set and writes no badge", async () => {
    mount({ is_elevated: async () => true, run_maintenance_task: async () => Promise.reject("unknown task: trim-volumes") });
    await settle();
    fireEvent.click(within(card("trim-volumes")).getByRole("button", { name: "▶ Run" }));
    await settle();
    expect(toastTexts()).toEqual([["toast-error", "Failed: unknown task: trim-volumes"]]);
    expect(card("trim-volumes").className).toBe("maint-card");
    expect(within(card("trim-volumes")).getByText("Not run yet")).toBeTruthy();
  });

  it("says when the task list cannot be loaded and keeps \"Loading…\"", async () => {
    installFakeBridge((name) =>
      name === "is_elevated" ? Promise.resolve(true) : Promise.reject(`unknown task: ${name}`),
    );
    const store = new MaintenanceStore({
      listTasks: async () => Promise.reject("catalogue gone"),
      runTask: api.runMaintenanceTask,
      cancelTask: api.cancelMaintenanceTask,
      listenLines: async () => null,
    });
    render(
      <>
        <MaintenancePage store={store} />
        <ToastStack />
      </>,
    );
    await settle();
    expect(screen.getByText("Loading…")).toBeTruthy();
    expect(toastTexts()).toEqual([["toast-error", "Couldn't load maintenance tasks: catalogue gone"]]);
  });
});
