import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { api } from "../../bridge/api";
import { listenEvent } from "../../bridge/bridge";
import { errorText } from "../../bridge/errorText";
import type { HealthMetric, HealthSnapshot } from "../../bridge/types";
import { EmptyState } from "../../components/EmptyState";
import { PageHeader } from "../../components/PageHeader";
import { pushToast } from "../../components/toasts";
import type { ScreenProps } from "../../shell/screens";
import { readStored, readStoredJson, writeStored, writeStoredJson } from "../../state/storage";
import { storageKeys } from "../../state/storageKeys";
import { HealthBuckets } from "./HealthBuckets";
import { HealthScoreBar } from "./HealthScoreBar";
import {
  countStatuses,
  decideDrift,
  healthMetricCatalogue,
  healthScore,
  heroHeadline,
  mergeMetric,
  overallStatus,
  parseNaIds,
  placeholderCards,
  statusWord,
  visibleCards,
} from "./healthRules";

/** A run that has not answered by then no longer holds the Refresh button. */
export const HEALTH_WATCHDOG_MS = 60_000;
/** The silent refresh while the screen is shown. */
export const HEALTH_SILENT_RUN_MS = 60_000;

async function runAction(metric: HealthMetric) {
  const action = metric.action;
  if (!action) return;
  try {
    await api.runHealthAction(action.kind, action.target);
    pushToast(`Opened: ${action.label}`, "success");
  } catch (error) {
    pushToast(`Failed: ${errorText(error)}`, "error");
  }
}

function HealthCard({ metric }: { metric: HealthMetric }) {
  const action = metric.action ?? null;
  const onKeyDown = (event: KeyboardEvent) => {
    if (action && (event.key === "Enter" || event.key === " ")) {
      event.preventDefault();
      void runAction(metric);
    }
  };
  return (
    <div
      className={`health-card health-${metric.status}${action ? " has-action" : ""}`}
      data-metric={metric.id}
      {...(action && { role: "button", tabIndex: 0, onClick: () => void runAction(metric), onKeyDown })}
    >
      <div className="health-card-head">
        <span className="health-card-icon" aria-hidden="true">
          {metric.icon}
        </span>
        <span className="health-card-title">{metric.label}</span>
        <span className="health-card-pill">{statusWord(metric.status)}</span>
      </div>
      <div className="health-card-value">{metric.value}</div>
      {typeof metric.progress === "number" && (
        <div className="health-card-bar">
          <div className="health-card-bar-fill" style={{ width: `${metric.progress}%` }} />
        </div>
      )}
      {metric.detail && <div className="health-card-detail">{metric.detail}</div>}
      {action && (
        <div className="health-card-action">
          {action.label} <span className="health-card-action-arrow">→</span>
        </div>
      )}
    </div>
  );
}

function PlaceholderCard({ label, icon }: { label: string; icon: string }) {
  return (
    <div className="health-card health-unknown health-skeleton" aria-hidden="true">
      <div className="health-card-head">
        <span className="health-card-icon">{icon}</span>
        <span className="health-card-title">{label}</span>
        <span className="health-card-pill">…</span>
      </div>
      <span className="skeleton-line skeleton-value" />
      <span className="skeleton-line" />
      <span className="skeleton-line skeleton-detail" />
    </div>
  );
}

/** A live snapshot of the machine, card by card as the probes finish. */
export function HealthPage({ setPage }: Pick<ScreenProps, "setPage">) {
  const [snapshot, setSnapshot] = useState<HealthSnapshot | null>(null);
  const [probing, setProbing] = useState(false);
  const [error, setError] = useState("");
  const [showHealthy, setShowHealthy] = useState(false);
  const [driftNotice, setDriftNotice] = useState<string | null>(null);
  // Read once when the screen opens.
  const [naIds, setNaIds] = useState<ReadonlySet<string>>(() => parseNaIds(readStoredJson(storageKeys.healthNaIds)));
  const naRef = useRef<ReadonlySet<string>>(naIds);
  const onScreen = useRef(false);
  const inFlight = useRef(false);

  const markNotApplicable = useCallback((ids: readonly string[]) => {
    const fresh = ids.filter((id) => !naRef.current.has(id));
    if (fresh.length === 0) return;
    naRef.current = new Set([...naRef.current, ...fresh]);
    setNaIds(naRef.current);
    writeStoredJson(storageKeys.healthNaIds, [...naRef.current]);
  }, []);

  const probeHealth = useCallback(
    async (visible: boolean) => {
      if (inFlight.current) return;
      inFlight.current = true;
      if (visible) {
        setProbing(true);
        setSnapshot(null);
      }
      let timedOut = false;
      const watchdog = setTimeout(() => {
        if (!onScreen.current) return;
        timedOut = true;
        if (visible) setProbing(false);
      }, HEALTH_WATCHDOG_MS);
      let stop: (() => void) | null = null;
      try {
        // Listening first: a probe may finish before the command's call returns.
        stop = await listenEvent<HealthMetric>("health://metric", (event) => {
          if (!onScreen.current) return;
          const metric = event.payload;
          if (typeof metric !== "object" || metric === null || typeof metric.id !== "string") return;
          if (metric.applicable === false) markNotApplicable([metric.id]);
          setSnapshot((old) => mergeMetric(old, metric));
        }).catch(() => null);
        const answer = await api.startHealthSnapshot();
        if (onScreen.current && !timedOut) {
          const metrics = Array.isArray(answer?.metrics) ? answer.metrics : [];
          setSnapshot({ generatedAt: String(answer?.generatedAt ?? ""), metrics });
          setError("");
          markNotApplicable(metrics.filter((m) => m.applicable === false).map((m) => m.id));
        }
      } catch (failure) {
        if (onScreen.current && !timedOut) {
          const text = errorText(failure);
          setError(text);
          if (visible) pushToast(`Health snapshot failed: ${text}`, "error");
        }
      } finally {
        clearTimeout(watchdog);
        stop?.();
        if (visible && !timedOut && onScreen.current) setProbing(false);
        inFlight.current = false;
      }
    },
    [markNotApplicable],
  );

  useEffect(() => {
    onScreen.current = true;
    void probeHealth(true);
    const timer = setInterval(() => void probeHealth(false), HEALTH_SILENT_RUN_MS);
    if (readStored(storageKeys.driftDismissed) === null) {
      api.smartScore().then(
        (score) => {
          if (!onScreen.current) return;
          const overall = score?.overall;
          if (typeof overall !== "number" || !Number.isFinite(overall)) return;
          const decision = decideDrift(readStored(storageKeys.driftBaseline), overall, Date.now());
          if (decision.store) writeStoredJson(storageKeys.driftBaseline, decision.store);
          if (decision.notice) setDriftNotice(decision.notice);
        },
        () => {},
      );
    }
    return () => {
      onScreen.current = false;
      clearInterval(timer);
    };
  }, [probeHealth]);

  const dismissDrift = () => {
    writeStored(storageKeys.driftDismissed, "1");
    setDriftNotice(null);
  };

  const metrics = snapshot?.metrics ?? [];
  const counts = countStatuses(metrics);
  const overall = overallStatus(counts);
  const score = healthScore(counts.ok, counts.warn, counts.bad);
  const cards = visibleCards(metrics, showHealthy);
  const troubled = counts.warn + counts.bad > 0;
  const placeholders =
    probing && metrics.length === 0
      ? healthMetricCatalogue.filter((entry) => !naIds.has(entry.id))
      : probing
        ? placeholderCards(metrics, naIds)
        : [];

  return (
    <div className="page health-page">
      <PageHeader
        icon="💚"
        title="Health"
        subtitle="Live snapshot of the things that matter - drives, memory, updates, crashes, security. Click any card to jump to the relevant Windows tool."
        actions={
          <button type="button" className="btn ghost" disabled={probing} onClick={() => void probeHealth(true)}>
            {probing ? "Probing…" : "🔄 Refresh"}
          </button>
        }
      />
      {driftNotice !== null && (
        <div className="elevation-banner elevation-banner-danger" role="alert">
          <span className="elevation-banner-icon" aria-hidden="true">
            ⚠️
          </span>
          <div className="elevation-banner-text">
            <div className="elevation-banner-title">Possible system change detected</div>
            <div className="elevation-banner-body">{driftNotice}</div>
          </div>
          <button type="button" className="btn ghost" onClick={dismissDrift}>
            Dismiss
          </button>
        </div>
      )}
      <div className={`health-hero health-${overall}`}>
        <div className="health-hero-text">
          <h2 className="health-hero-headline">{heroHeadline(snapshot, overall)}</h2>
          <div className="health-hero-meta">
            <span>Last checked {snapshot ? snapshot.generatedAt : "—"}</span>
          </div>
        </div>
        <HealthScoreBar score={score} status={overall} />
      </div>
      <HealthBuckets counts={counts} loading={snapshot === null} setPage={setPage} />
      {(cards.length > 0 || placeholders.length > 0) && (
        <div className="health-grid">
          {cards.map((metric) => (
            <HealthCard key={metric.id} metric={metric} />
          ))}
          {placeholders.map((entry) => (
            <PlaceholderCard key={`placeholder:${entry.id}`} label={entry.label} icon={entry.icon} />
          ))}
        </div>
      )}
      {metrics.length > 0 && troubled && counts.ok > 0 && (
        <button type="button" className="btn ghost health-show-healthy" onClick={() => setShowHealthy((v) => !v)}>
          {showHealthy ? `Hide ${counts.ok} healthy` : `Show ${counts.ok} healthy`}
        </button>
      )}
      {snapshot === null && !probing && error !== "" && (
        <EmptyState
          icon="⚠️"
          title="Couldn't read system health"
          body={error}
          action={
            <button type="button" className="btn primary" onClick={() => void probeHealth(true)}>
              Try again
            </button>
          }
        />
      )}
      {snapshot === null && !probing && error === "" && (
        <EmptyState icon="🩺" title="No data yet" body="Click Refresh to take a system snapshot." />
      )}
    </div>
  );
}
