import { useCallback, useEffect, useState } from "react";
import { readLastScanSummary } from "../state/lastScanSummary";
import { PREFS_EVENT } from "../state/preferences";
import { readStored, readStoredJson, writeStored } from "../state/storage";
import { storageKeys } from "../state/storageKeys";
import type { PageSetter } from "./routes";

export const REMINDER_CHECK_MS = 300_000;
const DAY = 86_400_000;
const INTERVALS: Readonly<Record<string, number>> = { weekly: 7 * DAY, monthly: 30 * DAY };

/** Milliseconds, 0 for anything that names no time. */
function timeOf(value: unknown): number {
  const time = typeof value === "string" && value.trim() !== "" ? Number(value) : Number.NaN;
  return Number.isFinite(time) ? time : 0;
}

/**
 * The last-scan text when a Smart Scan is due on `page`, else null: due once the later
 * of the last scan and the last dismissal lies longer ago than the chosen interval.
 */
export function reminderDue(page: string, now: number = Date.now()): string | null {
  const prefs = readStoredJson(storageKeys.prefs);
  const choice =
    typeof prefs === "object" && prefs !== null && "smartScanReminder" in prefs
      ? (prefs as { smartScanReminder: unknown }).smartScanReminder
      : "weekly";
  const interval = typeof choice === "string" ? INTERVALS[choice] : undefined;
  if (interval === undefined) return null;
  const ranAt = Date.parse(readLastScanSummary()?.ranAt ?? "");
  const lastScan = Number.isFinite(ranAt) ? ranAt : 0;
  const dismissed = timeOf(readStored(storageKeys.smartReminderDismissedAt));
  if (now - Math.max(lastScan, dismissed) <= interval || page === "smart") return null;
  return lastScan > 0 ? `${Math.floor((now - lastScan) / DAY)}d ago` : "never";
}

export interface SmartScanReminderProps {
  setPage: PageSetter;
  currentPage: string;
}

/** A bar above every page but Smart Scan once the last Smart Scan is older than the reminder interval. */
export function SmartScanReminder({ setPage, currentPage }: SmartScanReminderProps) {
  const [lastScan, setLastScan] = useState<string | null>(null);
  const check = useCallback(() => setLastScan(reminderDue(currentPage)), [currentPage]);

  useEffect(() => {
    check();
    window.addEventListener(PREFS_EVENT, check);
    const timer = setInterval(check, REMINDER_CHECK_MS);
    return () => {
      window.removeEventListener(PREFS_EVENT, check);
      clearInterval(timer);
    };
  }, [check]);

  if (lastScan === null) return null;
  const dismiss = () => {
    writeStored(storageKeys.smartReminderDismissedAt, String(Date.now()));
    setLastScan(null);
  };
  return (
    <div className="smart-reminder">
      <span className="smart-reminder-icon" aria-hidden="true">
        ✨
      </span>
      <div className="smart-reminder-body">
        <strong>Time for a Smart Scan</strong>
        <span className="smart-reminder-sub">
          {`Last scan: ${lastScan}. Reviewing safe-to-clean items keeps your machine snappy.`}
        </span>
      </div>
      <button
        type="button"
        className="btn btn-primary small"
        onClick={() => {
          setPage("smart");
          dismiss();
        }}
      >
        Open Smart Scan
      </button>
      <button type="button" className="btn btn-ghost small" aria-label="Dismiss reminder" onClick={dismiss}>
        ✕
      </button>
    </div>
  );
}
