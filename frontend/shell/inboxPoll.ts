import type { NotificationEntry } from "../bridge/types";
import { pushToast } from "../components/toasts";
import type { ActivityFeedEntry, PipelineActivityStore } from "../state/activityFeed";

export const FIRST_POLL_MS = 2_000;
export const NEXT_POLL_MS = 8_000;

export interface InboxPollDeps {
  consume: () => Promise<NotificationEntry[]>;
  onEntry: (entry: NotificationEntry) => void;
  win?: Window;
}

/**
 * Polls the notification inbox as one chain: the first poll 2 s after start, the
 * next 8 s after each poll ends (also a failed one), and one at once whenever the
 * window gains focus while no poll runs. There is never more than one pending timer,
 * so focusing often does not raise the rate. Answers the function that stops it.
 */
export function startInboxPoll({ consume, onEntry, win = window }: InboxPollDeps): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let polling = false;
  let stopped = false;

  const schedule = (ms: number) => {
    clearTimeout(timer);
    timer = setTimeout(() => void poll(), ms);
  };

  const poll = async () => {
    if (polling || stopped) return;
    polling = true;
    clearTimeout(timer);
    timer = undefined;
    try {
      const entries = await consume();
      for (const entry of Array.isArray(entries) ? entries : []) {
        if (stopped) break;
        onEntry(entry);
      }
    } catch {
      // A failed poll is silent; the chain goes on.
    } finally {
      polling = false;
      if (!stopped) schedule(NEXT_POLL_MS);
    }
  };

  const onFocus = () => {
    if (!polling) void poll();
  };

  schedule(FIRST_POLL_MS);
  win.addEventListener("focus", onFocus);
  return () => {
    stopped = true;
    clearTimeout(timer);
    win.removeEventListener("focus", onFocus);
  };
}

/** The feed id of an inbox entry: its run id, else its time stamp, ":" and pipeline id. */
export function activityIdOf(entry: NotificationEntry): string {
  return entry.runId ? entry.runId : `${entry.timestamp}:${entry.pipelineId}`;
}

/** One consumed inbox entry: a toast, and its record in the activity feed. */
export function announceNotification(entry: NotificationEntry, feed: PipelineActivityStore): void {
  const failed = entry.kind === "pipeline-run-failed" || entry.kind === "pipeline-missing";
  pushToast(`${entry.title} · ${entry.body}`, failed ? "error" : "success");
  const record: ActivityFeedEntry = {
    id: activityIdOf(entry),
    pipelineId: entry.pipelineId,
    pipelineName: entry.pipelineName,
    timestamp: entry.timestamp,
    title: entry.title,
    body: entry.body,
    kind: entry.kind,
  };
  feed.record(record);
}
