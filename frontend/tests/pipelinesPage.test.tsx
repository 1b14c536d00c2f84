import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { busyTracker } from "../bridge/busyTracker";
import { pageDataCache } from "../bridge/pageDataCache";
import type { Manifest, Pipeline, PipelineRunReport } from "../bridge/types";
import { ConfirmDialog } from "../components/confirm";
import { ToastStack } from "../components/toasts";
import { PipelinesPage } from "../screens/pipelines/PipelinesPage";
import { pipelineActivityStore } from "../state/activityFeed";
import { installFakeBridge } from "./fakeBridge";

const modules: Manifest[] = [
  { id: "system-junk", name: "System Junk", category: "System", icon: "🗑️", description: "", safety: "safe", engine: "files", builtin: true },
  { id: "ps-tool", name: "PS Tool", category: "Custom", icon: "", description: "", safety: "review", engine: "powershell", builtin: false },
];
const pipeline = (id: string, fields: Partial<Pipeline> = {}): Pipeline => ({
  id,
  name: id,
  description: "",
  icon: "🧹",
  steps: [{ moduleId: "system-junk", clean: "safe" }],
  builtin: false,
  schedule: { kind: "off" },
  createdAt: "2026-12-01T00:00:00.000Z",
  ...fields,
});
const report = (pipelineId: string, fields: Partial<PipelineRunReport> = {}): PipelineRunReport => ({
  runId: "run-1",
  pipelineId,
  pipelineName: pipelineId,
  startedAt: "2026-12-16T09:00:00.000Z",
  finishedAt: "2026-12-16T09:00:02.000Z",
  steps: [],
  totalItemsFound: 2,
  totalBytesFound: 2048,
  totalItemsCleaned: 0,
  totalBytesCleaned: 0,
  cancelled: false,
  ...fields,
});

type Answers = Record<string, (args: Record<string, unknown>) => Promise<unknown>>;

function show(stored: Pipeline[], answers: Answers = {}) {
  const bridge = installFakeBridge((name, args) => {
    if (answers[name]) return answers[name]!(args);
    if (name === "list_pipelines") return Promise.resolve(stored);
    if (name === "last_pipeline_run") return Promise.resolve(null);
    return Promise.reject(`Command ${name} not found`);
  });
  render(
    <>
      <PipelinesPage modules={modules} />
      <ToastStack />
      <ConfirmDialog />
    </>,
  );
  const calls = (cmd: string) =>
    (bridge.transport.invoke as Mock).mock.calls.filter(([n]) => n === cmd).map(([, a]) => a as Record<string, unknown>);
  return { bridge, calls };
}

const settle = () => act(async () => {});
const click = async (name: string | RegExp, within_: HTMLElement = document.body) => {
  fireEvent.click(within(within_).getByRole("button", { name }));
  await settle();
};
const toasts = () => [...document.querySelectorAll(".toast")].map((t) => t.querySelector(".toast-body")!.textContent);
const card = (id: string) => document.querySelector<HTMLElement>(`[data-pipeline-id="${id}"]`)!;

beforeEach(() => {
  pageDataCache.setData("page:pipelines", null);
});

describe("saving in the editor", () => {
  it("refuses a nameless or empty draft and keeps it open", async () => {
    show([]);
    await settle();
    await click(/New pipeline/);
    await click("Save pipeline");
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "  Mine " } });
    await click("Save pipeline");
    expect(toasts()).toEqual(["Name is required", "Add at least one step"]);
    expect(screen.getByText("New pipeline", { selector: ".builder-title" })).toBeTruthy();
  });

  it("refuses a PowerShell module without actions from the module list", async () => {
    show([]);
    await settle();
    await click(/New pipeline/);
    await click(/pick a module to add/);
    const option = screen.getByRole("option", { name: /PS Tool/ });
    expect(option.textContent).toContain("PS Tool  ⚠ needs actions");
    expect(option.textContent).toContain("PowerShell module without declared actions - open in Custom Scans");
    fireEvent.click(option);
    await settle();
    expect(toasts()[0]).toMatch(/^"PS Tool" has no actions declared\./);
    expect(screen.getByText("Steps (0)")).toBeTruthy();
  });

  it("asks the next run time for the id the back-end gave the new pipeline, not the slug of its name", async () => {
    // "weekly-cleanup" is taken, so the new pipeline is stored as "weekly-cleanup-2".
    const { calls } = show([pipeline("weekly-cleanup", { name: "Weekly Cleanup" })], {
      create_pipeline: async (args) => ({ ...(args.pipeline as Pipeline), id: "weekly-cleanup-2" }),
      next_pipeline_run_time: async (args) => (args.pipelineId === "weekly-cleanup-2" ? "12/17/2026 9:00:00 AM" : "someone else's"),
      slugify_pipeline_name: async () => "weekly-cleanup",
    });
    await settle();
    await click(/New pipeline/);
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Weekly Cleanup" } });
    await click(/pick a module to add/);
    fireEvent.click(screen.getByRole("option", { name: /System Junk/ }));
    await click("Daily");
    await click("Save pipeline");
    expect(calls("next_pipeline_run_time")).toEqual([{ pipelineId: "weekly-cleanup-2" }]);
    expect(toasts()).toEqual(["Pipeline saved · next run 12/17/2026 9:00:00 AM"]);
    const sent = calls("create_pipeline")[0]!.pipeline as Pipeline;
    expect(sent).toMatchObject({
      id: "",
      name: "Weekly Cleanup",
      steps: [{ moduleId: "system-junk", clean: "off", actionId: "scan", stopOnError: false }],
      schedule: { kind: "daily", hour: 9, minute: 0 },
    });
    expect(calls("list_pipelines").length).toBe(2);
  });

  it("a new pipeline stored before its scheduling failed becomes the edited one, so saving again edits it", async () => {
    // "weekly-cleanup" is taken: the back-end stores the new one as "weekly-cleanup-2".
    const stored = [pipeline("weekly-cleanup", { name: "Weekly Cleanup" })];
    const { calls } = show(stored, {
      list_pipelines: async () => [...stored],
      create_pipeline: async (args) => {
        stored.push({ ...(args.pipeline as Pipeline), id: "weekly-cleanup-2" });
        throw "Pipeline created but scheduling failed: spawn schtasks.exe: No such file or directory. Edit it to retry, or check Task Scheduler.";
      },
      save_pipeline: async (args) => args.pipeline,
    });
    await settle();
    await click(/New pipeline/);
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Weekly Cleanup" } });
    await click(/pick a module to add/);
    fireEvent.click(screen.getByRole("option", { name: /System Junk/ }));
    await click("Daily");
    await click("Save pipeline");
    expect(toasts()).toEqual([
      "Save failed: Pipeline created but scheduling failed: spawn schtasks.exe: No such file or directory. Edit it to retry, or check Task Scheduler.",
    ]);
    expect(screen.getByText("Edit Weekly Cleanup", { selector: ".builder-title" })).toBeTruthy();

    await click("Save pipeline");
    expect(calls("create_pipeline").length).toBe(1);
    const created = calls("create_pipeline")[0]!.pipeline as Pipeline;
    expect(calls("save_pipeline").map((a) => a.pipeline)).toEqual([
      expect.objectContaining({ id: "weekly-cleanup-2", name: "Weekly Cleanup", createdAt: created.createdAt }),
    ]);
    expect(toasts()[1]).toBe("Pipeline updated");
  });

  it("a new pipeline that was refused stays a new draft", async () => {
    const { calls } = show([], {
      create_pipeline: async () => {
        throw "Pipeline name must not be empty";
      },
    });
    await settle();
    await click(/New pipeline/);
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Weekly Cleanup" } });
    await click(/pick a module to add/);
    fireEvent.click(screen.getByRole("option", { name: /System Junk/ }));
    await click("Save pipeline");
    await click("Save pipeline");
    expect(calls("create_pipeline").length).toBe(2);
    expect(screen.getByText("New pipeline", { selector: ".builder-title" })).toBeTruthy();
  });

  it("an edit goes through save_pipeline with its id and stored creation time; a refused save keeps the editor", async () => {
    const { calls } = show([pipeline("nightly", { name: "Nightly" })], {
      save_pipeline: async () => {
        throw "Pipeline saved but scheduling failed: spawn schtasks.exe: No such file or directory. Open Task Scheduler to verify, or retry the save.";
      },
    });
    await settle();
    await click("Edit", card("nightly"));
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Renamed" } });
    await click("Weekly");
    await click("Save pipeline");
    expect(calls("save_pipeline")[0]!.pipeline).toMatchObject({
      id: "nightly",
      name: "Renamed",
      createdAt: "2026-12-01T00:00:00.000Z",
      schedule: { kind: "weekly", hour: 9, minute: 0, days_of_week: [1] },
    });
    expect(toasts()).toEqual([
      "Save failed: Pipeline saved but scheduling failed: spawn schtasks.exe: No such file or directory. Open Task Scheduler to verify, or retry the save.",
    ]);
    expect(screen.getByText("Edit Renamed")).toBeTruthy();
    expect(calls("next_pipeline_run_time")).toEqual([]);
  });
});

describe("running from a card", () => {
  it("follows the events, finishes with the report, its toast, the feed entry and the card's last run", async () => {
    pipelineActivityStore.clear();
    let finish: (r: PipelineRunReport) => void = () => {};
    const { bridge } = show([pipeline("a", { steps: [{ moduleId: "system-junk" }] }), pipeline("b")], {
      run_pipeline: () => new Promise((resolve) => (finish = resolve)),
    });
    await settle();
    await click("▶ Run", card("a"));
    const dialog = () => screen.getByRole("dialog");
    expect(dialog().textContent).toContain("Step 1 of 1: Starting…");
    expect(dialog().textContent).toContain("Waiting for 1 more step…");
    expect(busyTracker.isBusy("pipelines")).toBe(true);
    // While a runs: only its Abort is offered; b cannot run.
    const enabled = (id: string) =>
      [...card(id).querySelectorAll("button")].filter((b) => !b.disabled).map((b) => b.textContent);
    expect(enabled("a")).toEqual(["✕ Abort"]);
    expect(enabled("b")).toEqual(["Edit", "Clone", "Export", "Delete"]);
    expect(within(card("b")).getByRole("button", { name: "▶ Run" }).title).toBe("Another pipeline is running");

    act(() => {
      bridge.emit("pipeline://progress", { phase: "step-started", stepIndex: 0, stepCount: 1, moduleId: "system-junk", moduleName: "System Junk" });
      bridge.emit("pipeline://progress", {
        phase: "step-completed",
        stepIndex: 0,
        stepCount: 1,
        moduleId: "system-junk",
        moduleName: "System Junk",
        itemsFound: 2,
        bytesFound: 2048,
        durationMs: 7,
      });
    });
    expect(dialog().textContent).toContain("Found 2 · 2.00 KB");
    expect(dialog().textContent).not.toContain("Waiting for");

    const done = report("a", { steps: [{ moduleId: "system-junk", moduleName: "System Junk", itemsFound: 2, bytesFound: 2048, itemsCleaned: 0, bytesCleaned: 0, durationMs: 7, skipped: false }] });
    await act(async () => finish(done));
    expect(screen.getByRole("dialog", { name: "Pipeline complete" }).textContent).toContain("Total: 2 items found (2.00 KB)");
    expect(toasts()).toEqual(["Pipeline finished - found 2 items (2.00 KB)"]);
    expect(pipelineActivityStore.entries()[0]).toMatchObject({ id: "run-1", kind: "pipeline-run-complete" });
    expect(busyTracker.isBusy("pipelines")).toBe(false);
    expect(card("a").querySelector(".tile-lastrun")!.textContent).toMatch(/^Last run: .+ · found 2 items, 2.00 KB$/);
    expect(within(card("a")).getByRole("button", { name: "History" })).toHaveProperty("disabled", false);
  });

  it("a hidden window stays hidden through the steps and opens again on the report", async () => {
    let finish: (r: PipelineRunReport) => void = () => {};
    const { bridge } = show([pipeline("a")], { run_pipeline: () => new Promise((resolve) => (finish = resolve)) });
    await settle();
    await click("▶ Run", card("a"));
    await click("Hide");
    act(() => bridge.emit("pipeline://progress", { phase: "step-completed", moduleId: "m", moduleName: "M" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    await act(async () => finish(report("a", { cancelled: true })));
    expect(screen.getByRole("dialog", { name: "Pipeline cancelled" })).toBeTruthy();
    expect(toasts()).toEqual(["Pipeline cancelled - found 2 items so far"]);
  });

  it("a failed run toasts, records nothing and frees the page", async () => {
    pipelineActivityStore.clear();
    show([pipeline("a")], {
      run_pipeline: async () => {
        throw "Pipeline already running: b (run 7). Wait for it to finish or cancel it first.";
      },
    });
    await settle();
    await click("▶ Run", card("a"));
    expect(toasts()).toEqual(["Pipeline already running: b (run 7). Wait for it to finish or cancel it first."]);
    expect(pipelineActivityStore.entries()).toEqual([]);
    expect(within(card("a")).getByRole("button", { name: "▶ Run" })).toHaveProperty("disabled", false);
  });

  it("says so when live progress cannot be followed", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { bridge } = show([]);
    (bridge.transport.listen as Mock).mockImplementation(() => {
      throw new Error("no events");
    });
    pageDataCache.setData("page:pipelines", null);
    document.body.innerHTML = "";
    render(
      <>
        <PipelinesPage modules={modules} />
        <ToastStack />
      </>,
    );
    await settle();
    expect(toasts()).toContain("Live pipeline progress unavailable - the run will still complete in the background.");
    expect(error.mock.calls[0]![0]).toBe("pipeline://progress listen failed");
    error.mockRestore();
  });
});

describe("the file actions", () => {
  it("exports under the id's default name and imports through the open dialog", async () => {
    const picks: unknown[] = ["C:\\out\\a.json", null, "C:\\in\\b.json"];
    const { calls } = show([pipeline("a", { name: "Alpha" })], {
      "dialog:save": async () => picks.shift(),
      "dialog:open": async () => picks.shift(),
      export_pipeline: async () => null,
      import_pipeline: async () => pipeline("b", { name: "Beta" }),
    });
    await settle();
    await click("Export", card("a"));
    await click("⬆ Import");
    await click("⬆ Import");
    expect(calls("dialog:save")).toEqual([
      { options: { defaultPath: "a.corvantix-pipeline.json", filters: [{ name: "Corvantix pipeline", extensions: ["json"] }] } },
    ]);
    expect(calls("dialog:open")[0]).toEqual({ options: { multiple: false, filters: [{ name: "Corvantix pipeline", extensions: ["json"] }] } });
    expect(calls("export_pipeline")).toEqual([{ id: "a", targetPath: "C:\\out\\a.json" }]);
    expect(calls("import_pipeline")).toEqual([{ sourcePath: "C:\\in\\b.json" }]);
    expect(toasts()).toEqual(["Exported Alpha", "Imported Beta"]);
  });
});
