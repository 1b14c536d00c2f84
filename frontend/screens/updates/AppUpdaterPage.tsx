import { useEffect, useMemo, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { busyTracker } from "../../bridge/busyTracker";
import { errorText } from "../../bridge/errorText";
import { watchPageData } from "../../bridge/pageDataCache";
import { useBackendEvent } from "../../bridge/useBackendEvent";
import { EmptyState } from "../../components/EmptyState";
import { LoadingIndicator } from "../../components/LoadingIndicator";
import { LogPane } from "../../components/LogPane";
import { PageHeader } from "../../components/PageHeader";
import { pushToast } from "../../components/toasts";
import {
  appendLine,
  bumpCounts,
  bumpOf,
  bumpTooltip,
  groupPackages,
  packageKey,
  packageSources,
  selectedVisibleCount,
  totalText,
  upgradeTaskId,
  visiblePackages,
  type OutputLine,
  type UpgradablePackage,
} from "./appUpdaterRules";

/** Shared with the Health screen, which counts the list. */
export const APP_UPDATER_CACHE_KEY = "page:app-updater";
const PAGE_ID = "app-updater";

async function loadUpgradable(): Promise<UpgradablePackage[]> {
  const answer = await api.wingetListUpgradable();
  return Array.isArray(answer) ? (answer as UpgradablePackage[]) : [];
}

interface LinePayload {
  taskId: string;
  line: string;
  stream: string;
}

/** Outdated packages of winget, Scoop and npm, upgraded one at a time with their output live. */
export function AppUpdaterPage() {
  const view = watchPageData<UpgradablePackage[]>(APP_UPDATER_CACHE_KEY, loadUpgradable);
  const list = useMemo(() => (Array.isArray(view.data) ? view.data : []), [view.data]);
  const [active, setActive] = useState<ReadonlySet<string>>(() => new Set(packageSources.map((s) => s.source)));
  const [selection, setSelection] = useState<ReadonlySet<string>>(new Set());
  const [busyTask, setBusyTask] = useState<string | null>(null);
  const [openLog, setOpenLog] = useState<string | null>(null);
  const [output, setOutput] = useState<Readonly<Record<string, OutputLine[]>>>({});
  const toastedError = useRef<string | null>(null);
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  // Every change of the list selects all of it again.
  useEffect(() => {
    setSelection(new Set(list.map(packageKey)));
  }, [list]);

  useEffect(() => {
    if (view.error === null) {
      toastedError.current = null;
      return;
    }
    if (view.error === toastedError.current) return;
    toastedError.current = view.error;
    pushToast(`Failed to list upgrades: ${view.error}`, "error");
  }, [view.error]);

  useBackendEvent<LinePayload>("upd://line", ({ payload }) => {
    if (!payload || typeof payload.taskId !== "string") return;
    const line = { line: String(payload.line ?? ""), stream: String(payload.stream ?? "stdout") };
    setOutput((old) => ({ ...old, [payload.taskId]: appendLine(old[payload.taskId], line) }));
  });

  const visible = useMemo(() => visiblePackages(list, active), [list, active]);
  const groups = useMemo(() => groupPackages(visible), [visible]);
  const count = selectedVisibleCount(visible, selection);
  const upgrading = busyTask !== null;
  const listing = view.loading || view.refreshing;

  const upgrade = async (pkg: UpgradablePackage) => {
    const taskId = upgradeTaskId(pkg);
    setBusyTask(taskId);
    setOpenLog(taskId);
    setOutput((old) => ({ ...old, [taskId]: [] }));
    const release = busyTracker.markBusy(PAGE_ID);
    try {
      const result = await api.wingetUpgrade(pkg.source, pkg.id);
      if (result?.cancelled) {
        pushToast(`${pkg.name} upgrade aborted`, "success");
      } else if (result?.ok) {
        pushToast(`${pkg.name} upgraded`, "success");
        const key = packageKey(pkg);
        view.setData((old) => (old ?? []).filter((p) => packageKey(p) !== key));
      } else {
        pushToast(`${pkg.name} failed (exit ${result?.exitCode})`, "error");
      }
    } catch (error) {
      pushToast(`Failed: ${errorText(error)}`, "error");
    } finally {
      release();
      if (live.current) setBusyTask(null);
    }
  };

  const upgradeSelected = async () => {
    // Fixed at the click, in list order; one failure does not stop the next. Leaving
    // the screen does not either: the busy mark and the toasts are the shell's.
    const queue = visible.filter((p) => selection.has(packageKey(p)));
    for (const pkg of queue) await upgrade(pkg);
  };

  const abort = async (pkg: UpgradablePackage) => {
    try {
      const cancelled = await api.cancelUpgrade(upgradeTaskId(pkg));
      if (cancelled) pushToast(`Aborting ${pkg.name}…`, "success");
      else pushToast(`Couldn't abort ${pkg.name} - it may already be finishing.`, "error");
    } catch (error) {
      pushToast(`Abort failed: ${errorText(error)}`, "error");
    }
  };

  const toggleSource = (source: string) =>
    setActive((old) => {
      const next = new Set(old);
      if (!next.delete(source)) next.add(source);
      return next;
    });

  const toggleSelected = (key: string) =>
    setSelection((old) => {
      const next = new Set(old);
      if (!next.delete(key)) next.add(key);
      return next;
    });

  return (
    <div className="page app-updater-page">
      <PageHeader
        icon="📦"
        title="App Updater"
        subtitle={
          <>
            Outdated packages from <b>winget</b>, <b>Scoop</b>, and <b>npm</b> (global). Tick the ones you want, then
            click <b>Update Selected</b>.
          </>
        }
        actions={
          <>
            <button
              type="button"
              className="btn"
              disabled={view.loading || upgrading}
              onClick={() => void view.reload().catch(() => {})}
            >
              {view.loading ? "Checking…" : view.refreshing ? "Refreshing…" : "🔄 Refresh"}
            </button>
            <button
              type="button"
              className="btn primary"
              disabled={count === 0 || upgrading}
              onClick={() => void upgradeSelected()}
            >
              ▶ Update Selected ({count})
            </button>
          </>
        }
      />

      <div className="upd-source-bar">
        {packageSources.map((s) => (
          <button
            key={s.source}
            type="button"
            className={active.has(s.source) ? "upd-source-pill active" : "upd-source-pill"}
            aria-pressed={active.has(s.source)}
            onClick={() => toggleSource(s.source)}
          >
            {s.icon} {s.label} <span className="upd-count">{list.filter((p) => p.source === s.source).length}</span>
          </button>
        ))}
      </div>

      {list.length > 0 && (
        <div className="upd-stats">
          <span className="upd-stat-total">{totalText(list.length)}</span>
          {bumpCounts(list).map(({ bump, count: n }) => (
            <span key={bump.kind} className={`upd-stat-pill ${bump.className}`} title={bumpTooltip(n, bump)}>
              {bump.label}: {n}
            </span>
          ))}
        </div>
      )}

      {listing ? (
        <LoadingIndicator
          title="Checking for updates…"
          body="Querying winget, Scoop, and npm (global) for outdated packages. The first run can take a few seconds while winget refreshes its catalog."
        />
      ) : visible.length === 0 ? (
        list.length === 0 ? (
          <EmptyState icon="🎉" title="All up to date" body="Every tracked package is on its latest version." />
        ) : (
          <EmptyState icon="🪞" title="Nothing in active sources" body="No packages match the active source filters." />
        )
      ) : (
        groups.map((group) => (
          <div key={group.source.source} className="upd-group">
            <div className="upd-group-head">
              {group.source.icon} {group.source.label} · {group.packages.length}
            </div>
            <div className="updater-list">
              {group.packages.map((pkg) => (
                <PackageRow
                  key={packageKey(pkg)}
                  pkg={pkg}
                  selected={selection.has(packageKey(pkg))}
                  running={busyTask === upgradeTaskId(pkg)}
                  anyRunning={upgrading}
                  lines={output[upgradeTaskId(pkg)] ?? []}
                  logOpen={openLog === upgradeTaskId(pkg)}
                  onToggle={() => toggleSelected(packageKey(pkg))}
                  onToggleLog={() => setOpenLog((old) => (old === upgradeTaskId(pkg) ? null : upgradeTaskId(pkg)))}
                  onUpgrade={() => void upgrade(pkg)}
                  onAbort={() => void abort(pkg)}
                />
              ))}
            </div>
          </div>
        ))
      )}
    </div>
  );
}

interface PackageRowProps {
  pkg: UpgradablePackage;
  selected: boolean;
  running: boolean;
  anyRunning: boolean;
  lines: readonly OutputLine[];
  logOpen: boolean;
  onToggle: () => void;
  onToggleLog: () => void;
  onUpgrade: () => void;
  onAbort: () => void;
}

function PackageRow({ pkg, selected, running, anyRunning, lines, logOpen, onToggle, onToggleLog, onUpgrade, onAbort }: PackageRowProps) {
  const bump = bumpOf(pkg);
  return (
    <div className="updater-row" data-package={packageKey(pkg)}>
      <input type="checkbox" aria-label={`Select ${pkg.name}`} checked={selected} disabled={anyRunning} onChange={onToggle} />
      <div className="updater-info">
        <div className="updater-name">{pkg.name}</div>
        <div className="updater-id">
          {pkg.id}
          {pkg.source === "winget" && (pkg.catalogSource === null || pkg.catalogSource === undefined) && (
            <span
              className="upd-prov-pill"
              title="Matched by the winget catalog, but the original install source is unknown - typically a vendor MSI/EXE installer."
            >
              catalog match
            </span>
          )}
        </div>
      </div>
      <div className="updater-versions">
        <span className="ver-old">{pkg.currentVersion}</span>
        <span className="ver-arrow">→</span>
        <span className="ver-new">{pkg.availableVersion}</span>
        <span
          className={`upd-bump-pill ${bump.className}`}
          title={`Version diff classification: ${bump.label}. Does not imply security severity.`}
        >
          {bump.label}
        </span>
      </div>
      <span>
        {lines.length > 0 && (
          <button type="button" className="btn ghost small" onClick={onToggleLog}>
            {logOpen ? "Hide log" : "Log"}
          </button>
        )}
      </span>
      {running ? (
        <span style={{ display: "flex", gap: 6 }}>
          <button type="button" className="btn danger small" title="Abort this upgrade" onClick={onAbort}>
            ✕ Abort
          </button>
          <button type="button" className="btn primary small" disabled>
            …
          </button>
        </span>
      ) : (
        <button type="button" className="btn primary small" disabled={anyRunning} onClick={onUpgrade}>
          Update
        </button>
      )}
      {logOpen && lines.length > 0 && (
        <div style={{ gridColumn: "1 / -1" }}>
          <LogPane lines={lines} />
        </div>
      )}
    </div>
  );
}
