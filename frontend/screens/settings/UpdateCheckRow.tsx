import { useEffect, useState } from "react";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import type { UpdateCheckResult } from "../../bridge/types";

/** The window event whose detail opens the update dialog. */
export const UPDATE_AVAILABLE_EVENT = "corvantix:update-available";

/** "Check now": the running version and a manual check, which opens the dialog on a newer release. */
export function UpdateCheckRow() {
  const [version, setVersion] = useState<string | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);

  useEffect(() => {
    let live = true;
    api.updaterCurrentVersion().then(
      (v) => {
        if (live && typeof v === "string") setVersion(v);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const check = async () => {
    setChecking(true);
    setStatus("Checking…");
    try {
      const result = await api.checkForUpdates();
      if (result.available) {
        setStatus(`Update available: ${result.latestVersion}`);
        window.dispatchEvent(new CustomEvent<UpdateCheckResult>(UPDATE_AVAILABLE_EVENT, { detail: result }));
      } else if (typeof result.notes === "string" && result.notes.startsWith("Network error")) {
        setStatus(result.notes);
      } else {
        setStatus(`You're up to date (${result.currentVersion || (version ?? "…")}).`);
      }
    } catch (error) {
      setStatus(`Error: ${errorText(error)}`);
    } finally {
      setChecking(false);
    }
  };

  return (
    <div className="form-row toggle-row">
      <div className="toggle-text">
        <div className="setting-label">Check now</div>
        <div className="setting-help" data-testid="update-status">
          Current version: <code>{version ?? "…"}</code>
          {status !== null && ` · ${status}`}
        </div>
      </div>
      <button type="button" className="btn" disabled={checking} onClick={() => void check()}>
        {checking ? "Checking…" : "Check for updates"}
      </button>
    </div>
  );
}
