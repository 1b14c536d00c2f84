import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { api } from "../../bridge/api";
import { errorText } from "../../bridge/errorText";
import { AppIcon } from "../../components/AppIcon";
import { askConfirm } from "../../components/confirm";
import { EmptyState } from "../../components/EmptyState";
import { LoadingIndicator } from "../../components/LoadingIndicator";
import { PageHeader } from "../../components/PageHeader";
import { Pill } from "../../components/Pill";
import { SegmentedTabs } from "../../components/SegmentedTabs";
import { pushToast } from "../../components/toasts";
import {
  cpuText,
  memoryText,
  nextSort,
  sleepMessage,
  sleepToasts,
  timeAsleep,
  visibleApps,
  wakeToasts,
  type ImpactLevel,
  type RunningApp,
  type RunningAppsView,
  type SleepWakeResult,
  type SleepingApp,
  type SortDir,
  type SortKey,
  type ToastSpec,
} from "./performanceRules";

type PerfTab = "active" | "sleeping" | "excluded";

const IMPACT_TIP =
  "Combined CPU% (system-wide, summed across all instances) and memory as a percentage of total system RAM. Refreshed each poll. Tiers: Low / Medium (≥5% CPU or ≥3% RAM) / High (≥20% CPU or ≥8% RAM).";
const CPU_TIP = "System-wide CPU usage. 100% means every core is fully pinned. Summed across all instances of the same exe.";
const MEMORY_TIP = "Resident memory (working set) summed across all instances of the same exe.";
const PROCS_TIP = "Number of running processes for this exe.";

const EMPTY_VIEW: RunningAppsView = { active: [], sleeping: [] };

function toast(specs: ToastSpec[]) {
  for (const spec of specs) pushToast(spec.text, spec.kind);
}

export function ImpactMeter({ impact }: { impact: ImpactLevel | string }) {
  const tier = impact === "high" ? "high" : impact === "medium" ? "med" : "low";
  const filled = impact === "high" ? 3 : impact === "medium" ? 2 : 1;
  return (
    <span className={`perf-impact perf-impact-${tier}`} title={`${impact} impact`}>
      {[0, 1, 2].map((i) => (
        <span key={i} className={`perf-impact-dot${i < filled ? " filled" : ""}`} />
      ))}
      <span className="perf-impact-label">{impact}</span>
    </span>
  );
}

export interface SortableHeaderProps {
  sortKey: SortKey;
  label: string;
  current: SortKey;
  dir: SortDir;
  onClick: (key: SortKey) => void;
  tooltip?: string;
}

export function SortableHeader({ sortKey, label, current, dir, onClick, tooltip }: SortableHeaderProps) {
  const active = current === sortKey;
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onClick(sortKey);
    }
  };
  return (
    <th
      className={`perf-th-sortable${active ? " active" : ""}`}
      tabIndex={0}
      aria-sort={active ? (dir === "asc" ? "ascending" : "descending") : "none"}
      title={tooltip}
      onClick={() => onClick(sortKey)}
      onKeyDown={onKeyDown}
    >
      {label}
      {active && <span className="perf-th-arrow">{dir === "asc" ? "▲" : "▼"}</span>}
    </th>
  );
}

function AppCell({ path, name }: { path: string; name: string }) {
  return (
    <div className="perf-app-cell">
      <AppIcon path={path} name={name} size={32} />
      <div>
        <div className="perf-app-name">{name}</div>
        <div className="perf-app-path" title={path}>
          {path}
        </div>
      </div>
    </div>
  );
}

/** The running apps with their load, sleep and wake, and the apps hidden from the list. */
export function PerformancePage() {
  const [tab, setTab] = useState<PerfTab>("active");
  const [view, setView] = useState<RunningAppsView>(EMPTY_VIEW);
  const [excluded, setExcluded] = useState<string[]>([]);
  const [loading, setLoading] = useState(true);
  const [refreshing, setRefreshing] = useState(false);
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const [filter, setFilter] = useState("");
  const [sortKey, setSortKey] = useState<SortKey>("cpu");
  const [sortDir, setSortDir] = useState<SortDir>("desc");
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const load = useCallback(async (silent: boolean) => {
    if (silent) setRefreshing(true);
    else setLoading(true);
    try {
      const [answer, ids] = await Promise.all([api.listRunningApps(), api.listExcludedApps()]);
      if (!mounted.current) return;
      const next = (answer ?? EMPTY_VIEW) as RunningAppsView;
      setView({
        active: Array.isArray(next.active) ? next.active : [],
        sleeping: Array.isArray(next.sleeping) ? next.sleeping : [],
      });
      setExcluded(Array.isArray(ids) ? ids : []);
    } catch (failure) {
      pushToast(`Couldn't list running apps: ${errorText(failure)}`, "error");
    } finally {
      if (mounted.current) {
        setLoading(false);
        setRefreshing(false);
      }
    }
  }, []);

  useEffect(() => {
    void load(false);
  }, [load]);

  const mark = (appId: string, on: boolean) =>
    setBusy((current) => {
      const next = new Set(current);
      if (on) next.add(appId);
      else next.delete(appId);
      return next;
    });

  const sleep = async (app: RunningApp) => {
    const confirmed = await askConfirm({
      title: `Sleep ${app.display_name}?`,
      message: sleepMessage(app),
      confirmLabel: "Sleep app",
      destructive: false,
    });
    if (!confirmed) return;
    mark(app.app_id, true);
    try {
      const result = (await api.sleepRunningApp(app.app_id, app.instances)) as SleepWakeResult;
      toast(sleepToasts(app.display_name, result));
      void load(true);
    } catch (failure) {
      pushToast(`Failed to sleep: ${errorText(failure)}`, "error");
    } finally {
      if (mounted.current) mark(app.app_id, false);
    }
  };

  const wake = async (app: SleepingApp) => {
    mark(app.app_id, true);
    try {
      const result = (await api.wakeRunningApp(app.app_id)) as SleepWakeResult;
      toast(wakeToasts(app.display_name, result));
      void load(true);
    } catch (failure) {
      pushToast(`Failed to wake: ${errorText(failure)}`, "error");
    } finally {
      if (mounted.current) mark(app.app_id, false);
    }
  };

  const exclude = async (app: RunningApp) => {
    try {
      await api.addExcludedApp(app.app_id);
      pushToast(`Excluded ${app.display_name}`, "success");
      void load(true);
    } catch (failure) {
      pushToast(`Failed to exclude: ${errorText(failure)}`, "error");
    }
  };

  const unexclude = async (appId: string) => {
    try {
      await api.removeExcludedApp(appId);
      pushToast("Removed from exclusions", "success");
      void load(true);
    } catch (failure) {
      pushToast(`Failed: ${errorText(failure)}`, "error");
    }
  };

  const chooseSort = (key: SortKey) => {
    const next = nextSort(sortKey, sortDir, key);
    setSortKey(next.key);
    setSortDir(next.dir);
  };

  const shown = useMemo(() => visibleApps(view.active, filter, sortKey, sortDir), [view.active, filter, sortKey, sortDir]);
  const header = (key: SortKey, label: string, tooltip?: string) => (
    <SortableHeader sortKey={key} label={label} current={sortKey} dir={sortDir} onClick={chooseSort} tooltip={tooltip} />
  );

  let body;
  if (tab === "active") {
    let list;
    if (loading) {
      list = <LoadingIndicator title="Scanning processes…" body="Enumerating running apps and scoring their performance impact." />;
    } else if (shown.length === 0) {
      list = <EmptyState icon="⚡" title="No matching apps" body="Try clearing the filter, or refresh to re-scan." />;
    } else {
      list = (
        <div className="perf-table-wrap">
          <table className="perf-table">
            <thead>
              <tr>
                {header("name", "App")}
                {header("impact", "Impact", IMPACT_TIP)}
                {header("cpu", "CPU", CPU_TIP)}
                {header("memory", "Memory", MEMORY_TIP)}
                {header("procs", "Procs", PROCS_TIP)}
                <th aria-label="actions" />
              </tr>
            </thead>
            <tbody>
              {shown.map((app) => (
                <tr key={app.app_id}>
                  <td>
                    <AppCell path={app.exe_path} name={app.display_name} />
                  </td>
                  <td>
                    <ImpactMeter impact={app.impact} />
                  </td>
                  <td>{cpuText(app.cpu_percent)}</td>
                  <td>{memoryText(app.memory_bytes)}</td>
                  <td>{app.instance_count}</td>
                  <td className="perf-actions">
                    {app.can_suspend ? (
                      <>
                        <button
                          type="button"
                          className="btn ghost"
                          title="Suspend this app's processes"
                          disabled={busy.has(app.app_id)}
                          onClick={() => void sleep(app)}
                        >
                          {busy.has(app.app_id) ? "…" : "Sleep"}
                        </button>
                        <button type="button" className="btn ghost" title="Hide this app from the Active tab" onClick={() => void exclude(app)}>
                          Exclude
                        </button>
                      </>
                    ) : (
                      <span className="perf-system-badge" title={app.block_reason || "System process"}>
                        system
                      </span>
                    )}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      );
    }
    body = (
      <>
        <div className="perf-toolbar">
          <input
            className="search-input"
            type="search"
            value={filter}
            placeholder="Filter apps…"
            aria-label="Filter apps…"
            onChange={(e) => setFilter(e.target.value)}
          />
        </div>
        {list}
      </>
    );
  } else if (tab === "sleeping") {
    const now = Date.now();
    body =
      view.sleeping.length === 0 ? (
        <EmptyState
          icon="😴"
          title="No sleeping apps"
          body="Apps you suspend will appear here. Wake them when you need them again - Corvantix also auto-wakes everything on next launch so apps are never stuck asleep."
        />
      ) : (
        <div className="perf-table-wrap">
          <table className="perf-table">
            <thead>
              <tr>
                <th>App</th>
                <th>Procs</th>
                <th>Slept</th>
                <th aria-label="actions" />
              </tr>
            </thead>
            <tbody>
              {view.sleeping.map((app) => (
                <tr key={app.app_id}>
                  <td>
                    <AppCell path={app.exe_path} name={app.display_name} />
                  </td>
                  <td>{app.instances.length}</td>
                  <td>{timeAsleep(app.suspended_at, now)}</td>
                  <td className="perf-actions">
                    <button type="button" className="btn ghost" disabled={busy.has(app.app_id)} onClick={() => void wake(app)}>
                      {busy.has(app.app_id) ? "…" : "Wake"}
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      );
  } else {
    body =
      excluded.length === 0 ? (
        <EmptyState
          icon="🚫"
          title="No excluded apps"
          body={'Excluded apps are hidden from the Active tab. Use "Exclude" on a row to add it here.'}
        />
      ) : (
        <div className="perf-table-wrap">
          <table className="perf-table">
            <thead>
              <tr>
                <th>App path</th>
                <th aria-label="actions" />
              </tr>
            </thead>
            <tbody>
              {excluded.map((id) => (
                <tr key={id}>
                  <td className="perf-app-path">{id}</td>
                  <td className="perf-actions">
                    <button type="button" className="btn ghost" onClick={() => void unexclude(id)}>
                      Remove
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      );
  }

  const tabs = [
    { id: "active", label: "Active", count: view.active.length },
    { id: "sleeping", label: "Sleeping", count: view.sleeping.length },
    { id: "excluded", label: "Excluded", count: excluded.length },
  ];

  return (
    <div className="page perf-page">
      <PageHeader
        icon="⚡"
        title="Performance"
        subtitle="See which apps are using the most CPU and memory. Sleep apps you don't need to free up resources without quitting them."
        badge={refreshing ? <Pill tone="accent">refreshing…</Pill> : <Pill>{`${view.active.length} apps`}</Pill>}
        actions={
          <button type="button" className="btn ghost" disabled={loading} onClick={() => void load(false)}>
            ↻ Refresh
          </button>
        }
      />
      <SegmentedTabs tabs={tabs} active={tab} onChange={(id) => setTab(id as PerfTab)} />
      {body}
    </div>
  );
}
