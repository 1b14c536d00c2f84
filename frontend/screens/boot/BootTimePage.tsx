import { api } from "../../bridge/api";
import { watchPageData } from "../../bridge/pageDataCache";
import { EmptyState } from "../../components/EmptyState";
import { PageHeader } from "../../components/PageHeader";
import { Pill } from "../../components/Pill";
import { Section } from "../../components/Section";
import { useLoadErrorToast } from "../../components/toasts";
import {
  bootBars,
  categoryTone,
  formatBootDuration,
  slowestBoot,
  topContributors,
  type BootReport,
} from "./bootRules";

export const BOOT_CACHE_KEY = "page:boot-time";

const loadBootReport = () => api.bootReport() as Promise<BootReport>;

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div className="stat-card">
      <span className="stat-label">{label}</span>
      <span className="stat-value">{value}</span>
    </div>
  );
}

function Report({ report }: { report: BootReport }) {
  const events = Array.isArray(report.events) ? report.events : [];
  const degradations = Array.isArray(report.degradations) ? report.degradations : [];
  const contributors = topContributors(degradations);
  return (
    <>
      <div className="stat-row">
        <Figure label="Last boot" value={formatBootDuration(report.lastMs)} />
        <Figure label={`Average (${events.length} boots)`} value={formatBootDuration(report.averageMs)} />
        <Figure label="Slowest" value={formatBootDuration(slowestBoot(events))} />
        <Figure label="Slowdowns logged" value={String(degradations.length)} />
      </div>
      <Section title="Top slowdown contributors">
        {contributors.length === 0 ? (
          <div className="muted">
            No degradation events logged. Either your boots are clean or the event log was recently cleared.
          </div>
        ) : (
          <div className="boot-offenders">
            {contributors.map((c) => (
              <div key={`${c.category}: ${c.name}`} className="boot-offender">
                <div className="boot-offender-head">
                  <span className="boot-offender-name" title={c.name}>
                    <Pill tone={categoryTone(c.category)}>{c.category}</Pill> {c.name}
                  </span>
                  <span className="boot-offender-total">{formatBootDuration(c.totalMs)}</span>
                </div>
                <div className="boot-offender-meta muted">{`${c.count}× • peak ${formatBootDuration(c.peakMs)}`}</div>
              </div>
            ))}
          </div>
        )}
      </Section>
      <Section title="Recent boots">
        <div className="boot-trend">
          {bootBars(events).map(({ event, mainPct, restPct }, i) => {
            const date = new Date(event.timestamp).toLocaleString();
            const total = formatBootDuration(event.bootTimeMs);
            return (
              <div
                key={`${event.timestamp}:${i}`}
                className="boot-trend-row"
                title={`${date} - total ${total} (main ${formatBootDuration(event.mainPathMs)})`}
              >
                <span className="boot-trend-date">{date}</span>
                <div className="boot-trend-bar">
                  <div className="boot-trend-main" style={{ width: `${mainPct}%` }} />
                  <div className="boot-trend-rest" style={{ width: `${restPct}%` }} />
                </div>
                <span className="boot-trend-time">{total}</span>
              </div>
            );
          })}
        </div>
        <div className="boot-legend">
          <span>
            <span className="legend-swatch legend-main" />
            Main path (kernel + logon)
          </span>
          <span>
            <span className="legend-swatch legend-post" />
            Post-boot wait
          </span>
        </div>
      </Section>
    </>
  );
}

/** How long Windows takes to start, and what the event log blames for slow starts. */
export function BootTimePage() {
  const view = watchPageData<BootReport>(BOOT_CACHE_KEY, loadBootReport);
  useLoadErrorToast(view.error, "Failed: ");
  const firstLoad = view.loading && view.data === null;
  const reload = () => void view.reload().catch(() => {});
  const report = view.data;

  let body;
  if (firstLoad) {
    body = <EmptyState icon="⏳" title="Reading event log…" />;
  } else if (view.error !== null) {
    body = (
      <EmptyState
        icon="⚠️"
        title="Couldn't read boot events"
        body={view.error}
        action={
          <button type="button" className="btn primary" onClick={reload}>
            Try again
          </button>
        }
      />
    );
  } else if (!report || !Array.isArray(report.events) || report.events.length === 0) {
    body = (
      <EmptyState
        icon="🚀"
        title="No boot events found"
        body="The Diagnostics-Performance log is empty or you don't have permission to read it. Try running Corvantix as administrator."
        action={
          <button type="button" className="btn primary" onClick={reload}>
            Refresh
          </button>
        }
      />
    );
  } else {
    body = <Report report={report} />;
  }

  return (
    <div className="page boot-page">
      <PageHeader
        title="Boot Time Analyzer"
        subtitle="Reads Microsoft-Windows-Diagnostics-Performance event log to show how long Windows takes to boot and what's slowing it down."
        actions={
          <button type="button" className="btn ghost" disabled={firstLoad} onClick={reload}>
            {firstLoad ? "Reading…" : view.refreshing ? "Refreshing…" : "🔄 Refresh"}
          </button>
        }
      />
      {body}
    </div>
  );
}
