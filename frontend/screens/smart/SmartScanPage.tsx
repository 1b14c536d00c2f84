import { useCallback, useEffect, useRef, useState } from "react";
import { api } from "../../bridge/api";
import { busyTracker } from "../../bridge/busyTracker";
import { errorText } from "../../bridge/errorText";
import { useBackendEvent } from "../../bridge/useBackendEvent";
import type { DeleteRequest, DeleteResult, ScanProgress, ScanResult } from "../../bridge/types";
import { askConfirm, type ConfirmOptions } from "../../components/confirm";
import { PageHeader } from "../../components/PageHeader";
import { pushToast } from "../../components/toasts";
import { formatBytes } from "../../lib/format";
import { modulePageIn } from "../../shell/modulePage";
import type { ScreenProps } from "../../shell/screens";
import { writeLastScanSummary } from "../../state/lastScanSummary";
import { aiAutoRunSessionKey } from "../../state/storageKeys";
import { SCAN_PROGRESS_EVENT } from "../runner/watchScanProgress";
import { FreeSpaceMeter } from "./FreeSpaceMeter";
import { ScanHistorySparkline } from "./ScanHistorySparkline";
import {
  cleanAllQuestion,
  deleteRequests,
  eligibleModules,
  heroText,
  moduleStatus,
  recycledToast,
  recycleQuestion,
  summaryStats,
  totalBytes,
  totalItems,
  type ModuleStats,
} from "./smartScan";
import { TopActionsStrip } from "./TopActionsStrip";

export const SMART_PAGE = "smart";
const DENSE_ABOVE = 6;

function freedBy(answers: readonly DeleteResult[]) {
  const ok = answers.filter((a) => a.ok);
  return { ok: ok.length, freed: ok.reduce((sum, a) => sum + (a.bytes || 0), 0) };
}

/** The start screen: one sweep over the safe modules, then one confirmed clean. */
export function SmartScanPage({ modules, setPage }: ScreenProps) {
  const [sweeping, setSweeping] = useState(false);
  const [progress, setProgress] = useState<Record<string, number>>({});
  const [stats, setStats] = useState<Record<string, ModuleStats>>({});
  const [results, setResults] = useState<ScanResult[]>([]);
  const [historyKey, setHistoryKey] = useState(0);
  const [diskKey, setDiskKey] = useState(0);
  const [lastFreed, setLastFreed] = useState<number | null>(null);
  const [cleaning, setCleaning] = useState(false);
  const sweepStart = useRef<number | null>(null);

  // Everything that answers after the screen was left is dropped.
  const shown = useRef(true);
  const releaseBusy = useRef<(() => void) | null>(null);
  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
      releaseBusy.current?.();
      releaseBusy.current = null;
    };
  }, []);

  const resultsRef = useRef(results);
  resultsRef.current = results;

  // Progress of every module, whoever started its scan.
  useBackendEvent<ScanProgress>(SCAN_PROGRESS_EVENT, ({ payload }) => {
    if (!payload || typeof payload.moduleId !== "string") return;
    const id = payload.moduleId;
    if (payload.phase === "started") {
      setProgress((p) => ({ ...p, [id]: 0.05 }));
      return;
    }
    setProgress((p) => ({ ...p, [id]: 1 }));
    setStats((s) => ({
      ...s,
      [id]: { items: payload.items ?? 0, bytes: payload.bytes ?? 0, durationMs: payload.durationMs ?? 0 },
    }));
  });

  // A new module list starts the rows afresh.
  useEffect(() => {
    setProgress({});
    setStats({});
  }, [modules]);

  const eligible = eligibleModules(modules);

  const scanNow = async () => {
    if (sweeping) return;
    const queue = eligibleModules(modules);
    if (queue.length === 0) {
      pushToast("No safe modules available", "error");
      return;
    }
    setSweeping(true);
    setResults([]);
    setStats({});
    const started = Date.now();
    sweepStart.current = started;
    releaseBusy.current = busyTracker.markBusy(SMART_PAGE);
    const found: ScanResult[] = [];
    for (const module of queue) {
      if (!shown.current) return;
      try {
        const result = await api.runScan(module.id);
        if (!shown.current) return;
        found.push(result);
        setResults([...found]);
      } catch (error) {
        if (!shown.current) return;
        pushToast(`${module.name} failed: ${errorText(error)}`, "error");
      }
      setProgress((p) => ({ ...p, [module.id]: 1 }));
    }
    releaseBusy.current?.();
    releaseBusy.current = null;
    setSweeping(false);
    writeLastScanSummary(found);
    const now = Date.now();
    await api
      .recordScanRun({
        ts: new Date(now).toISOString(),
        modulesRun: found.length,
        totalItems: totalItems(found),
        totalBytes: totalBytes(found),
        deletedItems: 0,
        deletedBytes: 0,
        durationMs: Math.max(0, now - started),
        source: "smart",
      })
      .catch(() => {});
    if (shown.current) setHistoryKey((k) => k + 1);
  };

  // Confirms where asked, recycles, and reports what was freed; null when nothing was removed.
  const remove = useCallback(
    async (requests: DeleteRequest[], question: ConfirmOptions | null) => {
      if (question && !(await askConfirm(question))) return null;
      if (!shown.current) return null;
      setCleaning(true);
      let answers: DeleteResult[];
      try {
        answers = await api.deleteItems(requests);
      } catch (error) {
        if (shown.current) pushToast(`Clean failed: ${errorText(error)}`, "error");
        return null;
      } finally {
        if (shown.current) setCleaning(false);
      }
      if (!shown.current) return null;
      const { ok, freed } = freedBy(answers);
      const toast = recycledToast(ok, answers.length, freed);
      pushToast(toast.text, toast.kind);
      setLastFreed(freed);
      setDiskKey((k) => k + 1);
      return { ok, freed };
    },
    [],
  );

  const cleanAll = async () => {
    const cleaned = resultsRef.current;
    const requests = deleteRequests(cleaned);
    if (requests.length === 0 || cleaning) return;
    const removed = await remove(requests, cleanAllQuestion(cleaned, modules, requests.length));
    if (!removed) return;
    const now = Date.now();
    void api
      .recordScanRun({
        ts: new Date(now).toISOString(),
        modulesRun: cleaned.length,
        totalItems: totalItems(cleaned),
        totalBytes: totalBytes(cleaned),
        deletedItems: removed.ok,
        deletedBytes: removed.freed,
        durationMs: Math.max(0, now - (sweepStart.current ?? 0)),
        source: "smart-clean",
      })
      .catch(() => {})
      .then(() => {
        if (shown.current) setHistoryKey((k) => k + 1);
      });
    setResults([]);
  };

  const recycle = useCallback(
    async (moduleId: string) => {
      const result = resultsRef.current.find((r) => r.module_id === moduleId);
      if (!result) return;
      const requests = deleteRequests([result]);
      if (requests.length === 0) return;
      if (await remove(requests, recycleQuestion(result, modules))) {
        setResults((rs) => rs.filter((r) => r !== result));
      }
    },
    [modules, remove],
  );

  const explain = () => {
    try {
      window.sessionStorage.setItem(aiAutoRunSessionKey, "explain-scan");
    } catch {
      // Storage may be unavailable; AI Insights then opens without a prompt to run.
    }
    setPage("ai-insights");
  };

  const open = (moduleId: string) => {
    const target = modulePageIn(moduleId, modules);
    setPage(target.page, target.tab);
  };

  const bumpHistory = useCallback(() => setHistoryKey((k) => k + 1), []);

  const hasResults = results.length > 0;
  const total = totalBytes(results);
  const iconOf = (id: string) => modules.find((m) => m.id === id)?.icon || "📁";

  return (
    <div className="page smart-page">
      <PageHeader
        title="Smart Scan"
        icon="✨"
        subtitle="One-click sweep across every safe cleanup module on your system."
      />
      <div className="smart-hero">
        <div className={sweeping ? "orb scanning" : "orb"}>
          <div className="orb-size">{formatBytes(total)}</div>
          <div className="orb-label">{hasResults ? "ready to recover" : "recoverable"}</div>
        </div>
        <div className="smart-info">
          <h2>{hasResults ? "Ready when you are." : "Reclaim space, instantly."}</h2>
          <p>{heroText(sweeping, results)}</p>
          <div className="actions">
            <button type="button" className="btn primary" disabled={sweeping} onClick={() => void scanNow()}>
              {sweeping ? "Scanning…" : "Scan now"}
            </button>
            <button
              type="button"
              className="btn danger"
              disabled={sweeping || !hasResults || total === 0 || cleaning}
              onClick={() => void cleanAll()}
            >
              Clean all
            </button>
            {hasResults && !sweeping && (
              <button
                type="button"
                className="btn ghost"
                title="Open AI Insights and ask the local model to explain this scan"
                onClick={explain}
              >
                ✨ Explain this scan
              </button>
            )}
          </div>
          <ScanHistorySparkline historyKey={historyKey} />
          <FreeSpaceMeter diskKey={diskKey} lastFreed={lastFreed} />
          <div className={eligible.length > DENSE_ABOVE ? "module-progress module-progress-dense" : "module-progress"}>
            {eligible.map((module) => {
              const share = Math.min(100, (progress[module.id] ?? 0) * 100);
              return (
                <div key={module.id} className="progress-row" data-module={module.id} title={module.name}>
                  <span className="progress-row-icon" aria-hidden="true">
                    {module.icon || "✨"}
                  </span>
                  <div
                    className="progress-bar"
                    role="progressbar"
                    aria-label={module.name}
                    aria-valuemin={0}
                    aria-valuemax={100}
                    aria-valuenow={Math.round(share)}
                  >
                    <span style={{ width: `${share}%` }} />
                  </div>
                  <span className="progress-row-status">
                    {moduleStatus(progress[module.id], stats[module.id], sweeping)}
                  </span>
                </div>
              );
            })}
          </div>
        </div>
      </div>
      {hasResults && !sweeping && (
        <>
          <TopActionsStrip
            results={results}
            onRecycle={recycle}
            onNavigate={setPage}
            onHistoryChanged={bumpHistory}
          />
          {results.map((result) => (
            <div key={result.module_id} className="smart-summary-row">
              <div className="smart-summary-body">
                <div className="smart-summary-name">
                  <span className="smart-summary-icon" aria-hidden="true">
                    {iconOf(result.module_id)}
                  </span>
                  {result.module_name}
                </div>
                <div className="smart-summary-stats">{summaryStats(result)}</div>
              </div>
              <div className="smart-summary-actions">
                <button
                  type="button"
                  className="btn ghost small"
                  title="Open this module's page for full per-item review"
                  onClick={() => open(result.module_id)}
                >
                  Open
                </button>
                <button
                  type="button"
                  className="btn small"
                  disabled={result.items.length === 0 || cleaning}
                  onClick={() => void recycle(result.module_id)}
                >
                  Recycle
                </button>
              </div>
            </div>
          ))}
        </>
      )}
    </div>
  );
}
