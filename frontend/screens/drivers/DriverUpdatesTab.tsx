import { useMemo, useState, type ReactNode } from "react";
import { api } from "../../bridge/api";
import { invokeCommand } from "../../bridge/bridge";
import { errorText } from "../../bridge/errorText";
import { watchPageData } from "../../bridge/pageDataCache";
import { EmptyState } from "../../components/EmptyState";
import { LoadingIndicator } from "../../components/LoadingIndicator";
import { PageHeader } from "../../components/PageHeader";
import { Pill } from "../../components/Pill";
import { Section } from "../../components/Section";
import { pushToast, useLoadErrorToast } from "../../components/toasts";
import {
  categoryIcon,
  filterUpdates,
  groupUpdates,
  plural,
  severityTone,
  updateSource,
  type DriverUpdate,
  type DriverUpdatesReport,
  type SourceFilter,
} from "./driverRules";

export const DRIVER_UPDATES_CACHE_KEY = "page:driver-updates";
export const WINDOWS_UPDATE_URI = "ms-settings:windowsupdate-action";

const loadUpdates = () => api.driverUpdatesList() as Promise<DriverUpdatesReport>;

// The back-end opens ms-settings: addresses; the window's opener admits only web addresses.
async function openWindowsUpdate() {
  try {
    await api.runHealthAction("uri", WINDOWS_UPDATE_URI);
  } catch (error) {
    pushToast(`Couldn't open Windows Update: ${errorText(error)}`, "error");
  }
}

async function openSupport(url: string) {
  try {
    await invokeCommand("opener:open_url", { url });
  } catch (error) {
    pushToast(`Failed: ${errorText(error)}`, "error");
  }
}

function UpdateRow({ update }: { update: DriverUpdate }) {
  const kbIds = Array.isArray(update.kbIds) ? update.kbIds : [];
  return (
    <div className="drv-row">
      <div className="drv-main">
        <div className="drv-title">
          {update.title}
          {updateSource(update) === "stale" && <Pill tone="warn">older than 2y</Pill>}
        </div>
        <div className="drv-meta muted">
          {update.provider ?? ""} · {update.driverDate ?? ""} · <code>{update.driverClass}</code>
          {update.severity ? " " : null}
          {update.severity ? <Pill tone={severityTone(update.severity)}>{update.severity}</Pill> : null}
        </div>
        {update.hardwareId ? (
          <code className="drv-hwid" title={update.hardwareId}>
            {update.hardwareId}
          </code>
        ) : null}
        {kbIds.length > 0 && (
          <div className="drv-kb-pills">
            {kbIds.map((kb) => (
              <span key={kb} className="drv-kb-pill">
                {kb}
              </span>
            ))}
          </div>
        )}
      </div>
      {update.supportUrl ? (
        <button
          type="button"
          className="btn small"
          title={update.supportUrl}
          onClick={() => void openSupport(update.supportUrl!)}
        >
          Vendor support
        </button>
      ) : null}
    </div>
  );
}

function SourcePill({
  active,
  label,
  count,
  title,
  onClick,
}: {
  active: boolean;
  label: string;
  count: number;
  title?: string;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      className={`upd-source-pill${active ? " active" : ""}`}
      aria-pressed={active}
      title={title}
      onClick={onClick}
    >
      {label} <span className="upd-count">{count}</span>
    </button>
  );
}

/** Driver updates offered by Windows Update and installed drivers older than two years; read-only. */
export function DriverUpdatesTab({ tabs }: { tabs: ReactNode }) {
  const view = watchPageData<DriverUpdatesReport>(DRIVER_UPDATES_CACHE_KEY, loadUpdates);
  useLoadErrorToast(view.error, "Couldn't query Windows Update: ");
  const [source, setSource] = useState<SourceFilter>("all");
  const [category, setCategory] = useState("all");
  const firstLoad = view.loading && view.data === null;
  const report = view.data;
  const entries = useMemo(() => (Array.isArray(report?.entries) ? report.entries : []), [report]);
  const shown = useMemo(() => filterUpdates(entries, source, category), [entries, source, category]);
  const wua = entries.filter((u) => updateSource(u) === "wua").length;
  const stale = entries.length - wua;
  const byCategory = Array.isArray(report?.byCategory) ? report.byCategory : [];

  let body: ReactNode;
  if (view.loading || view.refreshing) {
    body = (
      <LoadingIndicator
        title="Querying Windows Update…"
        body="Asking Windows Update for available driver updates and cross-checking installed drivers older than 2 years. This can take a few seconds on the first run."
      />
    );
  } else if (report?.error) {
    body = (
      <EmptyState
        icon="⚠️"
        title="Couldn't reach Windows Update"
        body={`${report.error}. The Windows Update service may be stopped or your network may be restricted.`}
      />
    );
  } else if (report && entries.length === 0) {
    body = (
      <EmptyState
        icon="✅"
        title="No driver updates available"
        body="Windows Update reports no pending driver updates and no installed driver is older than 2 years. Some vendors ship updates outside Windows Update - check their tools too."
      />
    );
  } else if (report) {
    body = (
      <>
        <div className="upd-source-bar">
          <span className="upd-stat-total">{plural(entries.length, "driver update")}</span>
          <SourcePill active={source === "all"} label="All sources" count={entries.length} onClick={() => setSource("all")} />
          {wua > 0 && (
            <SourcePill
              active={source === "wua"}
              label="🪟 Windows Update"
              count={wua}
              title="Driver updates returned by Windows Update"
              onClick={() => setSource("wua")}
            />
          )}
          {stale > 0 && (
            <SourcePill
              active={source === "stale"}
              label="📅 Older than 2y"
              count={stale}
              title="Installed drivers older than 2 years (vendor may have newer)"
              onClick={() => setSource("stale")}
            />
          )}
        </div>
        <div className="upd-source-bar">
          <span className="muted">Filter by category:</span>
          <SourcePill active={category === "all"} label="All" count={shown.length} onClick={() => setCategory("all")} />
          {byCategory.map((c) => (
            <SourcePill
              key={c.category}
              active={category === c.category}
              label={`${categoryIcon(c.category)} ${c.category}`}
              count={c.count}
              onClick={() => setCategory(c.category)}
            />
          ))}
        </div>
        {groupUpdates(shown).map((group) => (
          <Section
            key={group.category}
            className="upd-group"
            title={`${categoryIcon(group.category)} ${group.category}`}
            subtitle={plural(group.entries.length, "update")}
          >
            <div className="drv-list">
              {group.entries.map((u) => (
                <UpdateRow key={`${updateSource(u)}|${u.title}|${u.hardwareId ?? ""}`} update={u} />
              ))}
            </div>
          </Section>
        ))}
        <p className="muted drv-footnote">
          <strong>Note:</strong> Driver versions and dates come from Microsoft&apos;s catalog and the local Windows
          Driver Store. Hardware makers&apos; own update tools may list other versions for the same device. The
          &quot;Older than 2y&quot; list is heuristic - a stale date doesn&apos;t always mean a newer build exists.
        </p>
      </>
    );
  }

  return (
    <>
      <PageHeader
        icon="🧩"
        title="Drivers"
        subtitle="Driver updates available for your hardware. Corvantix doesn't install drivers itself - Windows Update or the vendor handles that with proper rollback support."
        actions={
          <>
            <button
              type="button"
              className="btn ghost"
              disabled={view.loading || view.refreshing}
              onClick={() => void view.reload().catch(() => {})}
            >
              {firstLoad ? "Checking…" : view.refreshing ? "Refreshing…" : "🔄 Refresh"}
            </button>
            <button type="button" className="btn primary" disabled={firstLoad} onClick={() => void openWindowsUpdate()}>
              Open Windows Update
            </button>
          </>
        }
      />
      {tabs}
      <Section>
        <div className="callout callout-info">
          <span className="callout-icon" aria-hidden="true">
            ℹ️
          </span>
          <div>
            <strong>Read-only inventory.</strong> Drivers come from two sources: <strong>Windows Update</strong>{" "}
            (Microsoft&apos;s catalog, including hidden/optional updates) and{" "}
            <strong>installed drivers older than 2 years</strong> that Microsoft hasn&apos;t already superseded - vendors
            (NVIDIA, AMD, Intel, Realtek) frequently ship newer builds outside Windows Update. Installing the wrong
            driver can break a device, so we deep-link to <strong>Settings → Windows Update → Optional updates</strong>{" "}
            and the vendor&apos;s support page rather than installing inline. The first scan can take 30-90 seconds.
          </div>
        </div>
      </Section>
      {body}
    </>
  );
}
