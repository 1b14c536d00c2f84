import { useEffect, useMemo, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { busyTracker } from "../../bridge/busyTracker";
import { errorText } from "../../bridge/errorText";
import { watchPageData } from "../../bridge/pageDataCache";
import { askConfirm } from "../../components/confirm";
import { ElevationBanner } from "../../components/ElevationBanner";
import { LoadingIndicator } from "../../components/LoadingIndicator";
import { Pill } from "../../components/Pill";
import { offerRestorePoint } from "../../components/restorePoint";
import { Section } from "../../components/Section";
import { pushToast } from "../../components/toasts";
import {
  BLOATWARE_PROFILES,
  aggressivenessTone,
  groupBloatware,
  inProfile,
  profileSelection,
  removalConfirmMessage,
  removalConfirmTitle,
  removalTargets,
  storeBatchStatus,
  type BloatwareEntry,
  type BloatwareProfileId,
  type BloatwareRemoval,
} from "./bloatwareRules";

export const BLOATWARE_CACHE_KEY = "page:bloatware";

const ELEVATION_REASON =
  "Removing provisioned (machine-wide) Appx packages requires admin. Per-user packages will still work without elevation.";

async function loadBloatware(): Promise<BloatwareEntry[]> {
  const answer = await api.listBloatware();
  return Array.isArray(answer) ? (answer as BloatwareEntry[]) : [];
}

/** The catalogue of pre-installed apps, preselected by a safety profile and removed in one abortable run. */
export function BloatwareTab() {
  const view = watchPageData<BloatwareEntry[]>(BLOATWARE_CACHE_KEY, loadBloatware);
  const list = useMemo(() => view.data ?? [], [view.data]);
  const [profile, setProfile] = useState<BloatwareProfileId>("conservative");
  const [selected, setSelected] = useState<Set<string>>(() => new Set());
  const [removing, setRemoving] = useState(false);
  const [status, setStatus] = useState("");
  const aborted = useRef(false);
  const mounted = useRef(true);
  const toastedError = useRef<string | null>(null);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (view.error === null) {
      toastedError.current = null;
      return;
    }
    if (view.error === toastedError.current) return;
    toastedError.current = view.error;
    pushToast(`Failed: ${view.error}`, "error");
  }, [view.error]);

  // A profile or list change starts the selection afresh (manual picks are dropped).
  useEffect(() => {
    setSelected(profileSelection(list, profile));
  }, [list, profile]);

  const installedCount = list.filter((e) => e.installed).length;
  const targets = removalTargets(list, selected);
  const groups = useMemo(() => groupBloatware(list), [list]);
  const firstLoad = view.loading && view.data === null;
  const showLoading = view.loading || view.refreshing;

  const toggle = (id: string) => {
    setSelected((old) => {
      const next = new Set(old);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  };

  const show = (text: string) => {
    if (mounted.current) setStatus(text);
  };

  const removeSelected = async () => {
    const chosen = removalTargets(list, selected);
    const n = chosen.length;
    if (n === 0) {
      pushToast("Nothing installed to remove", "error");
      return;
    }
    const confirmed = await askConfirm({
      title: removalConfirmTitle(n),
      message: removalConfirmMessage(chosen, profile),
      confirmLabel: "Remove",
      destructive: true,
    });
    if (!confirmed) return;
    await offerRestorePoint(`Corvantix: removing ${n} bloatware app(s) (${profile})`);

    aborted.current = false;
    setRemoving(true);
    const release = busyTracker.markBusy("uninstall");
    let removed = 0;
    try {
      const store = chosen.filter((t) => t.kind === "appx");
      if (store.length > 0) {
        show(storeBatchStatus(store));
        try {
          const answer = await api.removeBloatwareBulk(store.map((t) => t.id));
          const results = Array.isArray(answer) ? (answer as BloatwareRemoval[]) : [];
          for (const result of results) {
            if (result.ok) removed += 1;
            else console.warn(`bloatware ${result.id} failed:`, result.message);
          }
        } catch (error) {
          console.warn("bloatware bulk threw:", error);
        }
      }
      // After an abort the uninstallers of the remaining programs are not started.
      for (const target of chosen.filter((t) => t.kind !== "appx")) {
        if (aborted.current) break;
        show(`Removing ${target.displayName}…`);
        try {
          const result = (await api.removeBloatware(target.id)) as BloatwareRemoval;
          if (result.ok) removed += 1;
          else console.warn(`bloatware ${target.id} failed:`, result.message);
        } catch (error) {
          console.warn(`bloatware ${target.id} threw:`, error);
        }
      }
    } finally {
      show("");
      if (mounted.current) setRemoving(false);
      release();
    }
    pushToast(`${removed}/${n} removed`, removed === n ? "success" : "error");
    void view.reload().catch(() => {});
  };

  const abort = async () => {
    aborted.current = true;
    try {
      await api.cancelBloatwareBulk();
      pushToast("Aborting bloatware removal…", "success");
    } catch (error) {
      pushToast(`Abort failed: ${errorText(error)}`, "error");
    }
  };

  return (
    <div className="bloat-tab">
      <div className="single-scan-toolbar">
        <button
          type="button"
          className="btn ghost"
          disabled={firstLoad || removing}
          onClick={() => void view.reload().catch(() => {})}
        >
          {firstLoad ? "Scanning…" : view.refreshing ? "Refreshing…" : "🔄 Rescan"}
        </button>
      </div>
      <ElevationBanner reason={ELEVATION_REASON} />
      <div className="stat-row">
        <div className="stat-card">
          <span className="stat-label">Catalog items</span>
          <span className="stat-value">{list.length}</span>
        </div>
        <div className="stat-card">
          <span className="stat-label">Installed on this PC</span>
          <span className="stat-value">{installedCount}</span>
        </div>
        <div className="stat-card">
          <span className="stat-label">Selected</span>
          <span className="stat-value">{targets.length}</span>
        </div>
      </div>
      <Section title="Profile">
        <div className="bloat-profiles">
          {BLOATWARE_PROFILES.map((p) => (
            <button
              key={p.id}
              type="button"
              className={`bloat-profile${p.id === profile ? " active" : ""}`}
              aria-pressed={p.id === profile}
              disabled={removing}
              onClick={() => setProfile(p.id)}
            >
              <span className="bloat-profile-name">{p.label}</span>
              <span className="bloat-profile-desc muted">{p.description}</span>
            </button>
          ))}
        </div>
        <div className="single-scan-toolbar">
          {removing ? (
            <>
              <button
                type="button"
                className="btn ghost"
                title="Abort the in-flight removal queue"
                onClick={() => void abort()}
              >
                ✕ Abort
              </button>
              <button type="button" className="btn primary" disabled>
                {status || "Removing…"}
              </button>
            </>
          ) : (
            <button
              type="button"
              className="btn primary"
              disabled={targets.length === 0}
              onClick={() => void removeSelected()}
            >
              ▶ Remove Selected ({targets.length})
            </button>
          )}
        </div>
      </Section>
      {showLoading ? (
        <LoadingIndicator
          title="Scanning installed apps…"
          body="Reading the Microsoft Store catalog and the AppX inventory to find provisioned bloatware on this PC."
        />
      ) : (
        groups.map((group) => (
          <Section key={group.category} title={group.category}>
            <div className="bloat-list">
              {group.entries.map((entry) => (
                <label key={entry.id} className={`bloat-row${entry.installed ? "" : " muted-row"}`}>
                  <input
                    type="checkbox"
                    checked={entry.installed && selected.has(entry.id)}
                    disabled={removing || !entry.installed}
                    onChange={() => toggle(entry.id)}
                  />
                  <div className="bloat-row-main">
                    <div className="bloat-row-name">
                      {entry.displayName}
                      {!entry.installed && <span className="muted"> (not installed)</span>}
                    </div>
                    <div className="bloat-row-desc muted">{entry.description}</div>
                  </div>
                  <div className="bloat-row-pills">
                    <Pill tone={aggressivenessTone(entry.aggressiveness)}>{entry.aggressiveness}</Pill>
                    <Pill tone="muted">{entry.kind}</Pill>
                    {entry.installed && !inProfile(entry, profile) && <Pill tone="muted">outside profile</Pill>}
                  </div>
                </label>
              ))}
            </div>
          </Section>
        ))
      )}
    </div>
  );
}
