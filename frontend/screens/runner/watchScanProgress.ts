import { useEffect, useState } from "react";
import { listenEvent } from "../../bridge/bridge";
import type { ScanProgress } from "../../bridge/types";

export const SCAN_PROGRESS_EVENT = "scan://progress";

/**
 * The latest "scan://progress" payload of one module while it scans: listens only
 * then, ignores other modules' payloads, and gives null while the module is idle.
 */
export function watchScanProgress(
  moduleId: string | null | undefined,
  scanning: boolean,
): ScanProgress | null {
  const [latest, setLatest] = useState<ScanProgress | null>(null);

  useEffect(() => {
    setLatest(null);
    if (!moduleId || !scanning) return;
    let left = false;
    let stop: (() => void) | null = null;
    listenEvent<ScanProgress>(SCAN_PROGRESS_EVENT, (event) => {
      if (!left && event.payload?.moduleId === moduleId) setLatest(event.payload);
    }).then(
      (unlisten) => {
        if (left) unlisten();
        else stop = unlisten;
      },
      () => {},
    );
    return () => {
      left = true;
      stop?.();
    };
  }, [moduleId, scanning]);

  return scanning ? latest : null;
}
