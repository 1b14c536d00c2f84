import { describe, expect, it } from "vitest";
import type { PipelineRunReport } from "../bridge/types";
import {
  applyProgressEvent,
  failedRunToast,
  finishedRunToast,
  runActivityEntry,
  runReportFileName,
  startingProgress,
  type PipelineProgressEvent,
  type PipelineRunProgress,
} from "../screens/pipelines/pipelineRun";

const play = (events: (PipelineProgressEvent | null)[], from: PipelineRunProgress | null = null) =>
  events.reduce<PipelineRunProgress | null>((held, e) => applyProgressEvent(held, e), from);

const stepCompleted = (i: number, name: string, extra: Partial<PipelineProgressEvent> = {}): PipelineProgressEvent => ({
  phase: "step-completed",
  pipelineId: "p",
  stepIndex: i,
  stepCount: 3,
  moduleId: name.toLowerCase(),
  moduleName: name,
  itemsFound: 4,
  bytesFound: 4096,
  itemsCleaned: 0,
  bytesCleaned: 0,
  durationMs: 12,
  error: "",
  ...extra,
});

describe("the run state over progress events", () => {
  it("follows a run from started to completed", () => {
    const held = play([
      { phase: "started", pipelineId: "p", stepIndex: 0, stepCount: 3 },
      { phase: "step-started", pipelineId: "p", stepIndex: 0, stepCount: 3, moduleId: "junk", moduleName: "Junk" },
      stepCompleted(0, "Junk"),
      { phase: "step-started", pipelineId: "p", stepIndex: 1, stepCount: 3, moduleId: "caches", moduleName: "" },
      stepCompleted(1, "Caches", { error: "access denied", itemsCleaned: 2, bytesCleaned: 10 }),
      { phase: "completed", pipelineId: "p", stepIndex: 2, stepCount: 3 },
    ]);
    expect(held).toEqual({
      stepIndex: 1,
      stepCount: 3,
      currentStep: "caches",
      cancelled: false,
      completedSteps: [
        { moduleId: "junk", moduleName: "Junk", itemsFound: 4, bytesFound: 4096, itemsCleaned: 0, bytesCleaned: 0, durationMs: 12, skipped: false },
        {
          moduleId: "caches",
          moduleName: "Caches",
          itemsFound: 4,
          bytesFound: 4096,
          itemsCleaned: 2,
          bytesCleaned: 10,
          durationMs: 12,
          error: "access denied",
          skipped: false,
        },
      ],
    });
  });

  it("ignores step events while no progress is held (the window was closed)", () => {
    expect(play([stepCompleted(0, "Junk"), { phase: "completed" }])).toBeNull();
  });

  it("marks the final cancelled phase", () => {
    expect(play([{ phase: "cancelled", stepIndex: 1, stepCount: 3 }], startingProgress(3))?.cancelled).toBe(true);
  });

  it("counts missing numbers as 0 and skips events without a phase it knows", () => {
    const held = play([{ phase: "step-completed", moduleId: "x", moduleName: "X" }, { phase: "other" }, null], startingProgress(1));
    expect(held?.completedSteps).toEqual([
      { moduleId: "x", moduleName: "X", itemsFound: 0, bytesFound: 0, itemsCleaned: 0, bytesCleaned: 0, durationMs: 0, skipped: false },
    ]);
  });

  it("a new start replaces what was held", () => {
    const held = play([stepCompleted(0, "Junk"), { phase: "started", stepCount: 2 }], startingProgress(3));
    expect(held).toEqual(startingProgress(2));
  });
});

const report = (fields: Partial<PipelineRunReport> = {}): PipelineRunReport => ({
  runId: "0f1e2d3c-aaaa-bbbb-cccc-000000000000",
  pipelineId: "weekly-cleanup",
  pipelineName: "Weekly Cleanup",
  startedAt: "2026-12-16T09:00:00.000Z",
  finishedAt: "2026-12-16T09:00:03.000Z",
  steps: [],
  totalItemsFound: 0,
  totalBytesFound: 0,
  totalItemsCleaned: 0,
  totalBytesCleaned: 0,
  cancelled: false,
  ...fields,
});

describe("a finished run", () => {
  it.each<[string, Partial<PipelineRunReport>, string, string, string]>([
    ["nothing found", {}, "Nothing to do — system is clean.", "pipeline-run-complete", "Pipeline finished - found 0 items (0 B)"],
    [
      "found, nothing cleaned",
      { totalItemsFound: 3, totalBytesFound: 1536 },
      "Found 3 items (1.50 KB) · nothing cleaned",
      "pipeline-run-complete",
      "Pipeline finished - found 3 items (1.50 KB)",
    ],
    [
      "cleaned",
      { totalItemsFound: 3, totalBytesFound: 1536, totalItemsCleaned: 2, totalBytesCleaned: 1024 },
      "Cleaned 2 items (1.00 KB)",
      "pipeline-run-complete",
      "Pipeline finished - found 3 items (1.50 KB) · cleaned 2 items (1.00 KB)",
    ],
    [
      "cancelled",
      { cancelled: true, totalItemsFound: 7, totalItemsCleaned: 1 },
      "Cancelled · found 7 items so far",
      "pipeline-run-cancelled",
      "Pipeline cancelled - found 7 items so far",
    ],
  ])("%s: feed body, kind and toast", (_label, fields, body, kind, toast) => {
    const r = report(fields);
    expect(runActivityEntry(r)).toEqual({
      id: r.runId,
      pipelineId: "weekly-cleanup",
      pipelineName: "Weekly Cleanup",
      timestamp: "2026-12-16T09:00:03.000Z",
      title: "Corvantix — Weekly Cleanup",
      body,
      kind,
      report: r,
    });
    expect(finishedRunToast(r)).toBe(toast);
  });

  it("without a run id is recorded under its end time and pipeline id", () => {
    expect(runActivityEntry(report({ runId: "" })).id).toBe("2026-12-16T09:00:03.000Z:weekly-cleanup");
  });

  it.each<[string, string, string]>([
    ["another run", "Pipeline already running: other (run 1). Wait for it to finish or cancel it first.", "Pipeline already running: other (run 1). Wait for it to finish or cancel it first."],
    ["any other failure", "Pipeline not found: gone", "Pipeline failed: Pipeline not found: gone"],
  ])("a failure: %s", (_label, error, toast) => {
    expect(failedRunToast(error)).toBe(toast);
  });

  it.each<[string, string, string]>([
    ["eight characters of the run id", "0f1e2d3c-aaaa", "weekly-cleanup-0f1e2d3c.json"],
    ["run without an id", "", "weekly-cleanup-run.json"],
  ])("report file name: %s", (_label, runId, name) => {
    expect(runReportFileName("weekly-cleanup", runId)).toBe(name);
  });
});
