import { useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import type { DiskSpaceReport, DriveSpace } from "../../bridge/types";
import { formatBytes } from "../../lib/format";

export const BADGE_MS = 6_000;
const MIB = 1_048_576;

export type SpaceLevel = "ok" | "warn" | "bad";

/** Below 5 % free "bad", below 20 % "warn", else "ok". */
export function spaceLevel(drive: DriveSpace): SpaceLevel {
  const free = drive.totalBytes > 0 ? drive.freeBytes / drive.totalBytes : 0;
  if (free < 0.05) return "bad";
  if (free < 0.2) return "warn";
  return "ok";
}

/** The used share in whole percent, 0 to 100. */
export function usedPercent(drive: DriveSpace): number {
  if (!(drive.totalBytes > 0)) return 0;
  const used = ((drive.totalBytes - drive.freeBytes) / drive.totalBytes) * 100;
  return Math.round(Math.min(100, Math.max(0, used)));
}

/** The drive the meter shows: the system drive, else the first one, else none. */
export function meterDrive(report: DiskSpaceReport | null | undefined): DriveSpace | null {
  return report?.systemDrive ?? report?.drives?.[0] ?? null;
}

/**
 * The amount of the "+… recovered" badge, or null for none: only when a value was shown
 * before and free space grew by more than 1 MiB; the clean's own figure when it has one.
 */
export function recoveredAmount(
  previousFree: number | null,
  nextFree: number,
  lastFreed: number | null,
): number | null {
  if (previousFree === null || nextFree - previousFree <= MIB) return null;
  return lastFreed !== null && lastFreed > 0 ? lastFreed : nextFree - previousFree;
}

export interface FreeSpaceMeterProps {
  diskKey: number;
  lastFreed: number | null;
}

/** Free space of the system drive; measured again after every clean. */
export function FreeSpaceMeter({ diskKey, lastFreed }: FreeSpaceMeterProps) {
  // undefined: no answer yet; null: nothing to show.
  const [drive, setDrive] = useState<DriveSpace | null | undefined>(undefined);
  const [badge, setBadge] = useState<string | null>(null);
  const shownFree = useRef<number | null>(null);
  const latestFreed = useRef(lastFreed);
  latestFreed.current = lastFreed;

  useEffect(() => {
    let current = true;
    api.getDiskSpace().then(
      (report) => {
        if (!current) return;
        const next = meterDrive(report);
        if (next) {
          const amount = recoveredAmount(shownFree.current, next.freeBytes, latestFreed.current);
          if (amount !== null) setBadge(`+${formatBytes(amount)} recovered`);
          shownFree.current = next.freeBytes;
          setDrive(next);
        } else {
          setDrive((old) => old ?? null);
        }
      },
      () => {
        // A failure keeps what was shown; before any answer there is nothing to show.
        if (current) setDrive((old) => old ?? null);
      },
    );
    return () => {
      current = false;
    };
  }, [diskKey, lastFreed]);

  useEffect(() => {
    if (badge === null) return;
    const timer = setTimeout(() => setBadge(null), BADGE_MS);
    return () => clearTimeout(timer);
  }, [badge]);

  if (drive === undefined) return <div className="free-space-meter free-space-placeholder" />;
  if (drive === null) return null;

  const used = usedPercent(drive);
  return (
    <div className={`free-space-meter free-space-${spaceLevel(drive)}`}>
      <div className="free-space-row">
        <span>
          <strong>{drive.letter}:</strong>
          {` ${formatBytes(drive.freeBytes)} free of ${formatBytes(drive.totalBytes)}`}
        </span>
        {badge && <span className="free-space-delta">{badge}</span>}
      </div>
      <div
        className="free-space-track"
        role="progressbar"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={used}
        aria-label={`${drive.letter}: ${used}% used`}
      >
        <div className="free-space-bar" style={{ width: `${used}%` }} />
      </div>
    </div>
  );
}
