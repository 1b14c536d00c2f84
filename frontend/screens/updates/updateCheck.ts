import { api } from "../../bridge/api";
import type { UpdateCheckResult } from "../../bridge/types";
import { pushToast } from "../../components/toasts";
import { pipelineActivityStore, type PipelineActivityStore } from "../../state/activityFeed";
import { readStored, writeStored } from "../../state/storage";
import { storageKeys } from "../../state/storageKeys";

export type UpdateCadence = "off" | "launch" | "daily" | "weekly" | "monthly";

const MINUTE_MS = 60_000;

/** The least time between two automatic checks; "launch" checks at every start. */
export const cadenceIntervalMs: Readonly<Record<"daily" | "weekly" | "monthly", number>> = {
  daily: 1440 * MINUTE_MS,
  weekly: 10080 * MINUTE_MS,
  monthly: 720 * 60 * MINUTE_MS,
};

/** Time after the first display at which the automatic check runs. */
export const AUTO_CHECK_DELAY_MS = 1500;

class UnreadablePreferences extends Error {}

/**
 * The cadence the stored record asks for: its `updateCheckCadence`, else "off" when
 * `autoCheckUpdates` is false and "daily" otherwise (also with nothing stored). A text
 * that is not JSON throws: the check then ends with its warning.
 */
export function storedCadence(): UpdateCadence {
  const text = readStored(storageKeys.prefs);
  let record: unknown = {};
  if (text !== null) {
    try {
      record = JSON.parse(text) as unknown;
    } catch {
      throw new UnreadablePreferences("unreadable preferences");
    }
  }
  const prefs = typeof record === "object" && record !== null ? (record as Record<string, unknown>) : {};
  if ("updateCheckCadence" in prefs) {
    const cadence = prefs.updateCheckCadence;
    // A value the page does not know checks as the default does.
    return cadence === "off" || cadence === "launch" || cadence === "weekly" || cadence === "monthly"
      ? cadence
      : "daily";
  }
  return prefs.autoCheckUpdates === false ? "off" : "daily";
}

/** Whether a check is due now under `cadence`, given the stored time of the last one. */
export function checkIsDue(cadence: UpdateCadence, lastCheckedText: string | null, now: number): boolean {
  if (cadence === "off") return false;
  if (cadence === "launch") return true;
  const last = lastCheckedText === null ? 0 : Number(lastCheckedText);
  if (!Number.isFinite(last)) return true;
  return now - last >= cadenceIntervalMs[cadence];
}

/** True when the user chose to skip exactly this version. */
export function isSkippedVersion(version: string): boolean {
  return readStored(storageKeys.updateSkipped) === version;
}

/** Remembers the one version to skip; a new choice replaces the old. */
export function skipVersion(version: string): void {
  writeStored(storageKeys.updateSkipped, version);
}

export interface AutomaticCheckHooks {
  /** False once the root has gone: nothing is shown then. */
  alive: () => boolean;
  /** Holds the answer as the update record, which opens the dialog. */
  hold: (result: UpdateCheckResult) => void;
  feed?: PipelineActivityStore;
}

/** The first-time notice of a version: toast, activity entry and Windows notification. */
export function announceVersion(result: UpdateCheckResult, feed: PipelineActivityStore): void {
  writeStored(storageKeys.updateLastSeenVersion, result.latestVersion);
  const title = `Corvantix ${result.latestVersion} available`;
  const body = `You're on ${result.currentVersion}. Open Corvantix to review the changelog and update.`;
  pushToast(`${title} · click "Updates" to install`, "success");
  feed.record({
    id: `update:${result.latestVersion}`,
    pipelineId: "__update__",
    pipelineName: "Update available",
    timestamp: new Date().toISOString(),
    title,
    body,
    kind: "update-available",
    updateVersion: result.latestVersion,
  });
  api.showOsToast(title, body).catch((error: unknown) => {
    console.warn("Update notification unavailable", error);
  });
}

/** The check run once, shortly after the first display of the window. */
export async function runAutomaticUpdateCheck(hooks: AutomaticCheckHooks): Promise<void> {
  try {
    const cadence = storedCadence();
    if (!checkIsDue(cadence, readStored(storageKeys.updateLastCheckedAt), Date.now())) return;
    const result = await api.checkForUpdates();
    if (!hooks.alive()) return;
    writeStored(storageKeys.updateLastCheckedAt, String(Date.now()));
    if (result.available !== true || isSkippedVersion(result.latestVersion)) return;
    hooks.hold(result);
    if (readStored(storageKeys.updateLastSeenVersion) !== result.latestVersion) {
      announceVersion(result, hooks.feed ?? pipelineActivityStore);
    }
  } catch (error) {
    console.warn("Automatic update check failed", error);
  }
}
