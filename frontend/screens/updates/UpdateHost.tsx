import { useCallback, useEffect, useState } from "react";
import type { UpdateCheckResult } from "../../bridge/types";
import { UPDATE_AVAILABLE_EVENT } from "../../shell/updateNotice";
import { AUTO_CHECK_DELAY_MS, runAutomaticUpdateCheck } from "./updateCheck";
import { UpdateDialog } from "./UpdateDialog";

/**
 * The held update record and its dialog: filled by the automatic check shortly after
 * the first display, and by every "corvantix:update-available" event another part of
 * the page sends (those open the dialog also for a skipped version).
 */
export function UpdateHost() {
  const [update, setUpdate] = useState<UpdateCheckResult | null>(null);
  const close = useCallback(() => setUpdate(null), []);

  useEffect(() => {
    const onAvailable = (event: Event) => {
      const detail = (event as CustomEvent<UpdateCheckResult | null>).detail;
      if (detail) setUpdate(detail);
    };
    window.addEventListener(UPDATE_AVAILABLE_EVENT, onAvailable);
    let alive = true;
    const timer = setTimeout(() => {
      void runAutomaticUpdateCheck({ alive: () => alive, hold: setUpdate });
    }, AUTO_CHECK_DELAY_MS);
    return () => {
      alive = false;
      clearTimeout(timer);
      window.removeEventListener(UPDATE_AVAILABLE_EVENT, onAvailable);
    };
  }, []);

  // A record that arrives while the dialog is open is shown in it; closing drops the
  // dialog and its state, so the next opening starts at "idle".
  return update ? <UpdateDialog update={update} onClose={close} /> : null;
}
