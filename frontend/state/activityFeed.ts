import type { PipelineRunReport } from "../bridge/types";
import { ChangeNotifier, useStoreVersion } from "./changeNotifier";
import { readStoredJson, writeStoredJson } from "./storage";
import { storageKeys } from "./storageKeys";

export type ActivityKind =
  | "pipeline-run-complete"
  | "pipeline-run-cancelled"
  | "pipeline-run-failed"
  | "pipeline-missing"
  | "update-available";

export interface ActivityFeedEntry {
  /** Recording an entry with the id of one already held replaces it where it stands. */
  id: string;
  /** "__update__" for version notices. */
  pipelineId: string;
  pipelineName: string;
  timestamp: string;
  title: string;
  body: string;
  kind: ActivityKind | string;
  report?: PipelineRunReport;
  updateVersion?: string;
}

export const FEED_LIMIT = 50;

function loadFeed(): ActivityFeedEntry[] {
  const value = readStoredJson(storageKeys.pipelineActivity);
  if (!Array.isArray(value)) return [];
  return value.filter(
    (e): e is ActivityFeedEntry =>
      typeof e === "object" &&
      e !== null &&
      typeof e.id === "string" &&
      typeof e.pipelineId === "string" &&
      typeof e.timestamp === "string",
  );
}

/** The activity feed: pipeline run results and version notices, newest first, kept across restarts. */
export class PipelineActivityStore extends ChangeNotifier {
  private list: readonly ActivityFeedEntry[];

  constructor() {
    super();
    this.list = loadFeed().slice(0, FEED_LIMIT);
  }

  entries(): readonly ActivityFeedEntry[] {
    return this.list;
  }

  record(entry: ActivityFeedEntry): void {
    const at = this.list.findIndex((e) => e.id === entry.id);
    const next =
      at >= 0 ? this.list.map((e, i) => (i === at ? entry : e)) : [entry, ...this.list];
    this.replace(next.slice(0, FEED_LIMIT));
  }

  clear(): void {
    this.replace([]);
  }

  private replace(next: readonly ActivityFeedEntry[]): void {
    this.list = next;
    writeStoredJson(storageKeys.pipelineActivity, next);
    this.emit();
  }
}

/** The page's one feed. */
export const pipelineActivityStore = new PipelineActivityStore();

/** The feed's list, drawn again on every change. */
export function watchActivityFeed(
  store: PipelineActivityStore = pipelineActivityStore,
): readonly ActivityFeedEntry[] {
  useStoreVersion(store);
  return store.entries();
}
