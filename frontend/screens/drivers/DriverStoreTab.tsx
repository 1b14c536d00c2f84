import { useMemo, useState, type ReactNode } from "react";
import { api } from "../../bridge/api";
import { busyTracker } from "../../bridge/busyTracker";
import { errorText } from "../../bridge/errorText";
import { watchPageData } from "../../bridge/pageDataCache";
import { askConfirm } from "../../components/confirm";
import { Dropdown } from "../../components/Dropdown";
import { ElevationBanner } from "../../components/ElevationBanner";
import { EmptyState } from "../../components/EmptyState";
import { LoadingIndicator } from "../../components/LoadingIndicator";
import { PageHeader } from "../../components/PageHeader";
import { Pill } from "../../components/Pill";
import { offerRestorePoint } from "../../components/restorePoint";
import { Section } from "../../components/Section";
import { pushToast, useLoadErrorToast } from "../../components/toasts";
import { formatBytes } from "../../lib/format";
import {
  ageInDays,
  agePill,
  classChoices,
  driverMetaText,
  driverNameParts,
  filterDrivers,
  supersededSet,
  type DriverEntry,
  type DriverRemoval,
} from "./driverRules";

export const DRIVERS_CACHE_KEY = "page:drivers";

const loadDrivers = () => api.listDrivers() as Promise<DriverEntry[]>;

export function removalMessage(driver: DriverEntry, force: boolean, now: number): string {
  const days = ageInDays(driver.date, now);
  const age = days === null ? "" : ` (${(days / 365).toFixed(1)} yr old)`;
  const warning = force
    ? "Force flag will remove even if currently in use. The associated device may stop working until you reinstall a driver."
    : "Without force, removal fails if the driver is in use. Try Force only if you understand the risk.";
  return `Provider: ${driver.provider}\nClass: ${driver.class}\nOriginal: ${driver.originalName}${age}\n\n${warning}`;
}

/** The third-party driver packages of the Driver Store, removable one at a time. */
export function DriverStoreTab({ tabs }: { tabs: ReactNode }) {
  const view = watchPageData<DriverEntry[]>(DRIVERS_CACHE_KEY, loadDrivers);
  useLoadErrorToast(view.error, "Failed: ");
  const [text, setText] = useState("");
  const [cls, setCls] = useState("all");
  const [olderThanYear, setOlderThanYear] = useState(false);
  const [supersededOnly, setSupersededOnly] = useState(false);
  const [removing, setRemoving] = useState<string | null>(null);
  const drivers = useMemo(() => (Array.isArray(view.data) ? view.data : []), [view.data]);
  const now = Date.now();
  const superseded = useMemo(() => supersededSet(drivers, Date.now()), [drivers]);
  const filtered = filterDrivers(drivers, { text, cls, olderThanYear, supersededOnly }, superseded, now).sort(
    (a, b) => b.sizeBytes - a.sizeBytes,
  );
  const total = drivers.reduce((sum, d) => sum + (d.sizeBytes || 0), 0);
  const shownBytes = filtered.reduce((sum, d) => sum + (d.sizeBytes || 0), 0);
  const firstLoad = view.loading && view.data === null;

  const remove = async (driver: DriverEntry, force: boolean) => {
    const go = await askConfirm({
      title: `Remove driver ${driver.publishedName}?`,
      message: removalMessage(driver, force, Date.now()),
      confirmLabel: "Remove",
      destructive: true,
    });
    if (!go) return;
    await offerRestorePoint(`Corvantix: removing driver ${driver.originalName} (${driver.publishedName})`);
    setRemoving(driver.publishedName);
    const release = busyTracker.markBusy("drivers");
    try {
      const answer = (await api.removeDriver(driver.publishedName, force)) as DriverRemoval;
      if (answer?.ok === true) {
        pushToast(`Removed ${driver.publishedName}`, "success");
        void view.reload().catch(() => {});
      } else {
        pushToast(`Failed: ${answer?.message || "pnputil error"}`, "error");
      }
    } catch (error) {
      pushToast(`Failed: ${errorText(error)}`, "error");
    } finally {
      release();
      setRemoving(null);
    }
  };

  let body: ReactNode;
  if (view.loading || view.refreshing) {
    body = <LoadingIndicator title="Reading driver store…" body="Enumerating third-party driver packages via pnputil." />;
  } else if (filtered.length === 0) {
    body =
      drivers.length === 0 ? (
        <EmptyState
          icon="✨"
          title="No removable driver packages"
          body="Either your system has no orphaned third-party driver packages (a clean state) or pnputil needs admin to enumerate them. Built-in Microsoft drivers are never listed here - they're managed by Windows."
        />
      ) : (
        <EmptyState icon="🧩" title="No matches" body="Try widening the filter or unchecking 'Older than 1 year'." />
      );
  } else {
    body = (
      <div className="driver-list">
        {filtered.map((d) => {
          const days = ageInDays(d.date, now);
          const pill = days === null ? null : agePill(days);
          const named = driverNameParts(d);
          return (
            <div key={d.publishedName} className="driver-row" data-driver={d.publishedName}>
              <div className="driver-main">
                <div className="driver-name">
                  <strong>{named.name}</strong>
                  {named.published !== null && <span className="muted">{` (${named.published})`}</span>}
                  {superseded.has(d.publishedName) && (
                    <>
                      {" "}
                      <Pill tone="warn">Superseded</Pill>
                    </>
                  )}
                </div>
                <div className="driver-meta muted">
                  {driverMetaText(d)}
                  {pill && (
                    <>
                      {" "}
                      <Pill tone={pill[1]}>{pill[0]}</Pill>
                    </>
                  )}
                </div>
              </div>
              <span className="driver-size">{d.sizeBytes ? formatBytes(d.sizeBytes) : "-"}</span>
              <span className="driver-actions">
                <button
                  type="button"
                  className="btn small"
                  disabled={removing !== null}
                  onClick={() => void remove(d, false)}
                >
                  {removing === d.publishedName ? "…" : "Remove"}
                </button>
                <button
                  type="button"
                  className="btn danger small"
                  disabled={removing !== null}
                  onClick={() => void remove(d, true)}
                >
                  Force
                </button>
              </span>
            </div>
          );
        })}
      </div>
    );
  }

  return (
    <>
      <PageHeader
        icon="🧩"
        title="Drivers"
        subtitle="Third-party drivers in the Driver Store. Old or orphaned drivers waste space and can conflict with newer versions. Removal is reversible (Windows Update can reinstall)."
        actions={
          <button
            type="button"
            className="btn ghost"
            disabled={view.loading || view.refreshing}
            onClick={() => void view.reload().catch(() => {})}
          >
            {firstLoad ? "Loading…" : view.refreshing ? "Refreshing…" : "🔄 Refresh"}
          </button>
        }
      />
      {tabs}
      <ElevationBanner reason="Removing drivers from the Driver Store requires admin (pnputil /delete-driver)." />
      <Section>
        <div className="callout callout-info">
          <span className="callout-icon" aria-hidden="true">
            🗄️
          </span>
          <div>
            The <em>Driver Store</em> caches every third-party driver package ever installed (
            <code>%SystemRoot%\System32\DriverStore\FileRepository</code>). When Windows updates a driver, the old
            version often stays on disk forever. <strong>Look for the &quot;Superseded&quot; pill</strong> - those are
            the safe candidates to remove (a newer version of the same driver is already installed). This is purely
            cleanup; installing newer drivers happens in the <em>Updates available</em> tab.
          </div>
        </div>
      </Section>
      <div className="stat-row">
        <div className="stat-card">
          <span className="stat-label">Drivers</span>
          <span className="stat-value">{drivers.length}</span>
        </div>
        <div className="stat-card">
          <span className="stat-label">Total store size</span>
          <span className="stat-value">{formatBytes(total)}</span>
        </div>
        <div className="stat-card">
          <span className="stat-label">Showing</span>
          <span className="stat-value">{`${filtered.length} • ${formatBytes(shownBytes)}`}</span>
        </div>
      </div>
      <div className="startup-toolbar">
        <input
          type="search"
          className="search-input"
          placeholder="Filter by name, provider, class…"
          value={text}
          onChange={(e) => setText(e.target.value)}
        />
        <Dropdown
          value={cls}
          onChange={setCls}
          triggerIcon="🧷"
          title="Filter by driver class"
          options={classChoices(drivers).map((c) => ({ value: c, label: c === "all" ? "All classes" : c }))}
        />
        <label className="pill pill-default checkbox-pill">
          <input type="checkbox" checked={supersededOnly} onChange={(e) => setSupersededOnly(e.target.checked)} />
          {`Superseded only (${superseded.size})`}
        </label>
        <label className="pill pill-default checkbox-pill">
          <input type="checkbox" checked={olderThanYear} onChange={(e) => setOlderThanYear(e.target.checked)} />
          Older than 1 year
        </label>
      </div>
      <Section title="Driver Store">{body}</Section>
    </>
  );
}
