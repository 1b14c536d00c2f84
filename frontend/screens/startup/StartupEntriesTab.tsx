import { useEffect, useMemo, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import { watchPageData } from "../../bridge/pageDataCache";
import { AppIcon } from "../../components/AppIcon";
import { askConfirm } from "../../components/confirm";
import { EmptyState } from "../../components/EmptyState";
import { LoadingIndicator } from "../../components/LoadingIndicator";
import { joinClasses } from "../../components/Section";
import { pushToast } from "../../components/toasts";
import { useUndo } from "../../components/undo";
import {
  startupConfirmOptions,
  startupFilterLabels,
  visibleStartupGroups,
  type StartupEntry,
  type StartupFilter,
  type StartupToggleResult,
} from "./startupRules";

export const STARTUP_CACHE_KEY = "page:startup";

const loadStartupEntries = () => api.listStartupEntries() as Promise<StartupEntry[]>;
const setEnabled = (id: string, enabled: boolean) =>
  api.setStartupEntryEnabled(id, enabled) as Promise<StartupToggleResult>;

const FILTERS: readonly StartupFilter[] = ["all", "enabled", "disabled"];

/** Every startup entry, grouped by where it lives, switched off and on reversibly. */
export function StartupEntriesTab() {
  const view = watchPageData<StartupEntry[]>(STARTUP_CACHE_KEY, loadStartupEntries);
  const list = useMemo(() => (Array.isArray(view.data) ? view.data : []), [view.data]);
  const [search, setSearch] = useState("");
  const [filter, setFilter] = useState<StartupFilter>("all");
  const [showSystem, setShowSystem] = useState(false);
  const [busy, setBusy] = useState<Record<string, boolean>>({});
  const undo = useUndo();
  const toastedError = useRef<string | null>(null);
  const { setData } = view;

  useEffect(() => {
    if (view.error === null) {
      toastedError.current = null;
      return;
    }
    if (view.error === toastedError.current) return;
    toastedError.current = view.error;
    pushToast(`Failed to list startup entries: ${view.error}`, "error");
  }, [view.error]);

  const groups = useMemo(
    () => visibleStartupGroups(list, search, filter, showSystem),
    [list, search, filter, showSystem],
  );
  const labels = startupFilterLabels(list);

  const applyEnabled = (id: string, enabled: boolean) =>
    setData((old) => (old ?? []).map((e) => (e.id === id ? { ...e, enabled } : e)));

  const toggle = async (entry: StartupEntry) => {
    const target = !entry.enabled;
    if (!(await askConfirm(startupConfirmOptions(entry, target)))) return;
    setBusy((b) => ({ ...b, [entry.id]: true }));
    try {
      const result = await setEnabled(entry.id, target);
      if (result.ok) {
        applyEnabled(entry.id, result.enabled);
        pushToast(result.message, "success");
        undo.push({
          id: `startup-${entry.id}-${Date.now()}`,
          label: `Startup: ${target ? "Enabled" : "Disabled"} ${entry.name}`,
          undo: async () => {
            const back = await setEnabled(entry.id, !target);
            if (!back.ok) throw new Error(back.message);
            applyEnabled(entry.id, back.enabled);
          },
        });
      } else {
        pushToast(`Failed: ${result.message}`, "error");
      }
    } catch (error) {
      pushToast(`Toggle failed: ${errorText(error)}`, "error");
    } finally {
      setBusy((b) => ({ ...b, [entry.id]: false }));
    }
  };

  const firstLoad = view.loading && view.data === null;
  const loadingNow = view.loading || view.refreshing;

  return (
    <>
      <div className="tab-toolbar" style={{ justifyContent: "flex-end", gap: 14, marginBottom: 12 }}>
        <button
          type="button"
          className="btn ghost"
          disabled={firstLoad}
          onClick={() => void view.reload().catch(() => {})}
        >
          {firstLoad ? "Loading…" : view.refreshing ? "Refreshing…" : "🔄 Refresh"}
        </button>
      </div>
      <div className="startup-toolbar">
        <input
          type="search"
          className="search-input"
          placeholder="Search by name, publisher, or path…"
          aria-label="Search startup entries"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
        />
        <div className="seg-tabs" role="group" aria-label="Filter startup entries">
          {FILTERS.map((f) => (
            <button
              key={f}
              type="button"
              className={joinClasses("seg-tab", filter === f && "active")}
              aria-pressed={filter === f}
              onClick={() => setFilter(f)}
            >
              {labels[f]}
            </button>
          ))}
        </div>
        <label className="pill pill-default checkbox-pill" title="Show Microsoft / system tasks (dangerous)">
          <input type="checkbox" checked={showSystem} onChange={(e) => setShowSystem(e.target.checked)} />{" "}
          Show system items
        </label>
      </div>
      {loadingNow ? (
        <LoadingIndicator
          title="Reading startup vectors…"
          body="Inspecting Run/RunOnce keys, the Startup folder, and Task Scheduler entries."
        />
      ) : groups.length === 0 ? (
        <EmptyState icon="🚀" title="No startup entries match" />
      ) : (
        groups.map((group) => (
          <div key={group.source} className="startup-group">
            <div className="startup-group-head">
              <span className="startup-group-title">{group.source}</span>
              <span className="startup-group-count">
                {`${group.entries.length} ${group.entries.length === 1 ? "item" : "items"}`}
              </span>
            </div>
            {group.entries.map((entry) => (
              <div
                key={entry.id}
                className={joinClasses("startup-row", !entry.enabled && "is-disabled")}
                data-entry-id={entry.id}
              >
                <div className="startup-icon">
                  <AppIcon path={entry.command ?? null} name={entry.name} size={32} />
                </div>
                <div className="startup-main">
                  <div className="startup-name">
                    {entry.name}
                    <span className={`risk-badge risk-${entry.risk}`}>{entry.risk}</span>
                    <span className="startup-detail">{entry.sourceDetail}</span>
                  </div>
                  {entry.publisher && <div className="startup-meta">{entry.publisher}</div>}
                  {entry.command && (
                    <div className="startup-cmd" title={entry.command}>
                      {entry.command}
                    </div>
                  )}
                  {entry.note && <div className="startup-note">{entry.note}</div>}
                </div>
                <div className="startup-actions">
                  <button
                    type="button"
                    role="switch"
                    aria-checked={entry.enabled}
                    aria-label={`${entry.enabled ? "Disable" : "Enable"} ${entry.name}`}
                    className={joinClasses("toggle-switch", entry.enabled && "on")}
                    disabled={busy[entry.id] === true}
                    onClick={() => void toggle(entry)}
                  >
                    <span className="toggle-knob" />
                  </button>
                </div>
              </div>
            ))}
          </div>
        ))
      )}
    </>
  );
}
