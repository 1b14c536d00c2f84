import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { busyTracker } from "../../bridge/busyTracker";
import { errorText } from "../../bridge/errorText";
import type { Pipeline, PipelineRunReport } from "../../bridge/types";
import { useBackendEvent } from "../../bridge/useBackendEvent";
import { pushToast } from "../../components/toasts";
import { pipelineActivityStore } from "../../state/activityFeed";
import {
  applyProgressEvent,
  failedRunToast,
  finishedRunToast,
  PIPELINE_PROGRESS_EVENT,
  runActivityEntry,
  startingProgress,
  type PipelineProgressEvent,
  type PipelineRunProgress,
} from "./pipelineRun";

export interface PipelineRunState {
  runningId: string | null;
  progress: PipelineRunProgress | null;
  report: PipelineRunReport | null;
  run: (pipeline: Pipeline) => void;
  abort: (pipeline: Pipeline) => void;
  /** Closes the run window; a run that goes on reopens it with its report. */
  closeWindow: () => void;
}

/**
 * The Pipelines page's runs: one at a time from this page, followed through
 * "pipeline://progress". A run outlives the page: its report still toasts, reaches the
 * activity feed and releases the busy mark; only the page's own state is dropped.
 */
export function usePipelineRun(onFinished: (report: PipelineRunReport) => void): PipelineRunState {
  const [runningId, setRunningId] = useState<string | null>(null);
  const [progress, setProgress] = useState<PipelineRunProgress | null>(null);
  const [report, setReport] = useState<PipelineRunReport | null>(null);
  const runningRef = useRef<string | null>(null);
  const mounted = useRef(true);
  const finishedRef = useRef(onFinished);
  useEffect(() => {
    finishedRef.current = onFinished;
  });
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useBackendEvent<PipelineProgressEvent>(
    PIPELINE_PROGRESS_EVENT,
    (event) => setProgress((held) => applyProgressEvent(held, event.payload)),
    (error) => {
      console.error("pipeline://progress listen failed", error);
      pushToast("Live pipeline progress unavailable - the run will still complete in the background.", "error");
    },
  );

  const run = useCallback((pipeline: Pipeline) => {
    if (runningRef.current !== null) {
      pushToast("Another pipeline is running", "error");
      return;
    }
    runningRef.current = pipeline.id;
    setRunningId(pipeline.id);
    setReport(null);
    setProgress(startingProgress(pipeline.steps.length));
    const release = busyTracker.markBusy("pipelines");
    api.runPipeline(pipeline.id).then(
      (finished) => {
        if (mounted.current) {
          setReport(finished);
          finishedRef.current(finished);
        }
        pushToast(finishedRunToast(finished), "success");
        pipelineActivityStore.record(runActivityEntry(finished));
      },
      (err) => pushToast(failedRunToast(errorText(err)), "error"),
    ).finally(() => {
      release();
      runningRef.current = null;
      if (mounted.current) setRunningId(null);
    });
  }, []);

  const abort = useCallback((pipeline: Pipeline) => {
    api.cancelPipeline().then(
      () => pushToast(`Aborting ${pipeline.name}…`, "success"),
      (err) => pushToast("Abort failed: " + errorText(err), "error"),
    );
  }, []);

  const closeWindow = useCallback(() => {
    setProgress(null);
    setReport(null);
  }, []);

  return { runningId, progress, report, run, abort, closeWindow };
}
