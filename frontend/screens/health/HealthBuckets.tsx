import { api } from "../../bridge/api";
import { watchPageData, type PageDataView } from "../../bridge/pageDataCache";
import type { PageSetter } from "../../shell/routes";
import {
  PRIVACY_CACHE_KEY,
  RESOLVE_AREAS,
  privacyCounts,
  resolveRowView,
  resolveRows,
  resolveSummary,
  resolveSummaryText,
  type ResolveRowState,
} from "./bucketRules";
import type { StatusCounts } from "./healthRules";

// The loaders of the lists counted, in the order of RESOLVE_AREAS; other screens load
// the same keys with the same commands.
const LOADERS: Record<string, () => Promise<unknown>> = {
  "page:startup": api.listStartupEntries,
  "page:app-updater": api.wingetListUpgradable,
  "page:drivers": api.listDrivers,
  "page:bloatware": api.listBloatware,
  "page:browser-ext": api.listBrowserExtensions,
  "page:app-usage": api.appUsageMap,
};

function HealthResolveRow({ row, setPage }: { row: ResolveRowState; setPage: PageSetter }) {
  const view = resolveRowView(row);
  return (
    <button
      type="button"
      className={`health-resolve-row health-resolve-${view.tone}`}
      onClick={() => setPage(row.area.page)}
    >
      <span className="health-resolve-icon" aria-hidden="true">
        {row.area.icon}
      </span>
      <span className="health-resolve-label">{row.area.label}</span>
      {view.isCount ? (
        <span className="health-resolve-count">{view.text}</span>
      ) : (
        <span className={`health-resolve-state${view.error ? " health-resolve-state-error" : ""}`}>{view.text}</span>
      )}
      <span className="health-resolve-arrow" aria-hidden="true">
        →
      </span>
    </button>
  );
}

function CountRow({ tone, value, label, loading }: { tone: string; value: number; label: string; loading: boolean }) {
  return (
    <div className="health-count-row">
      <span className={`health-count-dot dot-${tone}`} aria-hidden="true" />
      {loading ? <span className="health-count-num skeleton-line" /> : <span className="health-count-num">{value}</span>}
      <span className="health-count-label">{label}</span>
    </div>
  );
}

export interface HealthBucketsProps {
  counts: StatusCounts;
  loading: boolean;
  setPage: PageSetter;
  now?: () => number;
}

/** Three panels: the status counts, privacy, and the things worth fixing on other screens. */
export function HealthBuckets({ counts, loading, setPage, now = Date.now }: HealthBucketsProps) {
  const views: PageDataView<unknown>[] = RESOLVE_AREAS.map((area) =>
    watchPageData<unknown>(area.cacheKey, LOADERS[area.cacheKey]!),
  );
  const privacy = watchPageData<unknown>(PRIVACY_CACHE_KEY, api.listPrivacyToggles);
  const rows = resolveRows(views, now());
  const summary = resolveSummary(rows);
  const text = resolveSummaryText(summary);
  const hardened = privacyCounts(privacy.data);
  const next = summary.areas[0];

  return (
    <div className="health-buckets">
      <div className="health-bucket health-bucket-counts">
        <span className="health-bucket-icon" aria-hidden="true">
          📊
        </span>
        <div className="health-bucket-title">Status</div>
        <CountRow tone="ok" value={counts.ok} label="healthy" loading={loading} />
        <CountRow tone="warn" value={counts.warn} label="warnings" loading={loading} />
        <CountRow tone="bad" value={counts.bad} label="issues" loading={loading} />
      </div>
      <div className="health-bucket health-bucket-privacy">
        <span className="health-bucket-icon" aria-hidden="true">
          🛡️
        </span>
        <div className="health-bucket-title">Privacy</div>
        {hardened === null ? (
          <div className="health-bucket-body muted">Tighten Windows privacy toggles, browser data, and forensic traces.</div>
        ) : (
          <div className="health-bucket-body">
            <strong>{hardened.hardened}</strong>
            <span className="muted">{` of ${hardened.total} toggles hardened`}</span>
          </div>
        )}
        <button type="button" className="health-bucket-cta" onClick={() => setPage("privacy")}>
          Open Privacy Center →
        </button>
      </div>
      <div className="health-bucket health-bucket-resolve">
        <span className="health-bucket-icon" aria-hidden="true">
          🔧
        </span>
        <div className="health-bucket-title">Resolve issues</div>
        <div className="health-resolve-summary">
          {text.total !== null && <span className="health-resolve-total">{text.total}</span>}
          <span className={text.total !== null ? "muted" : undefined}>{text.rest}</span>
          {summary.hasData && summary.total > 0 && next && (
            <button
              type="button"
              className="btn btn-primary btn-sm health-resolve-next"
              title={`Jump to ${next.label}`}
              onClick={() => setPage(next.page)}
            >
              Fix next issue →
            </button>
          )}
        </div>
        <div className="health-resolve-list">
          {rows.map((row) => (
            <HealthResolveRow key={row.area.page} row={row} setPage={setPage} />
          ))}
        </div>
      </div>
    </div>
  );
}
