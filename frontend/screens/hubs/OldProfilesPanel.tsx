import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { busyTracker } from "../../bridge/busyTracker";
import { errorText } from "../../bridge/errorText";
import type { UserProfile } from "../../bridge/types";
import { askConfirm } from "../../components/confirm";
import { EmptyState } from "../../components/EmptyState";
import { pushToast } from "../../components/toasts";
import { formatBytes } from "../../lib/format";

const HUB_PAGE = "deep-clean";

function profileMeta(profile: UserProfile): string {
  const size = profile.sizeBytes > 0 ? `${formatBytes(profile.sizeBytes)} · ` : "";
  const use = profile.lastUse
    ? `last use ${profile.lastUse} (${profile.daysSinceUse}d ago)`
    : "never used";
  return `${profile.path} · ${size}${use}`;
}

/** Windows user profiles, each removable unless it is loaded or one of the system's own. */
export function OldProfilesPanel() {
  const [profiles, setProfiles] = useState<UserProfile[]>([]);
  const [loading, setLoading] = useState(true);
  const shown = useRef(true);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      const answer = await api.listOldProfiles();
      if (shown.current) setProfiles(Array.isArray(answer) ? answer : []);
    } catch {
      // The list stays as it was.
    } finally {
      if (shown.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    shown.current = true;
    void load();
    return () => {
      shown.current = false;
    };
  }, [load]);

  const remove = async (profile: UserProfile) => {
    if (profile.isLoaded) {
      pushToast("Profile is currently loaded - sign out that user first.", "error");
      return;
    }
    const confirmed = await askConfirm({
      title: `Delete profile ${profile.userName}?`,
      message: `Permanently delete profile at ${profile.path}? This cannot be undone - files will NOT go to Recycle Bin.`,
      confirmLabel: "Delete",
      destructive: true,
    });
    if (!confirmed) return;
    const release = busyTracker.markBusy(HUB_PAGE);
    try {
      await api.deleteOldProfile(profile.path);
      pushToast(`Deleted profile ${profile.userName}`, "success");
      void load();
    } catch (error) {
      pushToast(`Delete failed: ${errorText(error)}`, "error");
    } finally {
      release();
    }
  };

  return (
    <div className="old-profiles">
      <div className="single-scan-toolbar">
        <button type="button" className="btn" disabled={loading} onClick={() => void load()}>
          {loading ? "Scanning…" : "🔄 Refresh"}
        </button>
      </div>
      {loading && <EmptyState icon="⏳" title="Reading profiles via WMI…" />}
      {!loading && profiles.length === 0 && <EmptyState icon="📡" title="No removable profiles found" />}
      {profiles.length > 0 && (
        <div className="profiles-list">
          {profiles.map((profile) => (
            <div className="profiles-row" key={profile.path}>
              <div className="profiles-row-body">
                <div className="profiles-row-name">
                  {profile.userName}{" "}
                  {profile.isLoaded && <span className="badge-warn">LOADED</span>}
                </div>
                <div className="profiles-row-meta" title={profile.path}>
                  {profileMeta(profile)}
                </div>
              </div>
              <button
                type="button"
                className="btn danger small"
                // The system's own profiles are listed too; they are never offered for removal.
                disabled={profile.isLoaded || profile.isSpecial}
                onClick={() => void remove(profile)}
              >
                🗑 Delete
              </button>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
