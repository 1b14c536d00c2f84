import { useEffect, useSyncExternalStore } from "react";
import { api } from "../bridge/api";

// The page-wide elevation answer: unknown until `is_elevated` has answered once, then
// fixed for the page's life. While one question is under way, banners mounting
// meanwhile wait for it instead of asking again; a failed question leaves the answer
// unknown, so the next banner to mount asks anew.
let elevated: boolean | null = null;
let asking: Promise<unknown> | null = null;
const listeners = new Set<() => void>();

function setElevated(answer: boolean): void {
  if (elevated !== null) return;
  elevated = answer;
  for (const listener of [...listeners]) listener();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function askOnce(): void {
  if (elevated !== null || asking) return;
  asking = api.isElevated().then(
    (answer) => {
      asking = null;
      setElevated(answer === true);
    },
    () => {
      asking = null;
    },
  );
}

/** Forgets the answer; for tests, which start each page afresh. */
export function resetElevationAnswer(): void {
  elevated = null;
  asking = null;
}

const ELEVATION_SENTENCE =
  " Privileged actions will trigger a UAC prompt the first time they run, so you don't have to relaunch Corvantix.";

export interface ElevationBannerProps {
  reason: string;
  className?: string;
}

/** Tells that some actions need administrator rights, when the program runs without them. */
export function ElevationBanner({ reason, className }: ElevationBannerProps) {
  const answer = useSyncExternalStore(subscribe, () => elevated);
  useEffect(askOnce, []);
  if (answer !== false) return null;
  return (
    <div className={`elevation-banner${className ? ` ${className}` : ""}`}>
      <span className="elevation-banner-icon" aria-hidden="true">
        🔒
      </span>
      <div className="elevation-banner-text">
        <div className="elevation-banner-title">Administrator required for some actions</div>
        <div className="elevation-banner-body">
          {`${reason}${ELEVATION_SENTENCE}`}
        </div>
      </div>
    </div>
  );
}
