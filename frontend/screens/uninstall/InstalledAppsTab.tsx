import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { api } from "../../bridge/api";
import { invokeCommand } from "../../bridge/bridge";
import { errorText } from "../../bridge/errorText";
import { watchPageData } from "../../bridge/pageDataCache";
import { AppIcon } from "../../components/AppIcon";
import { askConfirm } from "../../components/confirm";
import { Dropdown } from "../../components/Dropdown";
import { EmptyState } from "../../components/EmptyState";
import { LoadingIndicator } from "../../components/LoadingIndicator";
import { Pill } from "../../components/Pill";
import { joinClasses } from "../../components/Section";
import { SplitButton } from "../../components/SplitButton";
import { pushToast } from "../../components/toasts";
import { formatBytes } from "../../lib/format";
import {
  bulkRunsQuiet,
  bulkTargets,
  CATEGORY_CHIPS,
  categoryCounts,
  chipTooltip,
  DEFAULT_SORT,
  filterApps,
  formatInstallDate,
  headCheckClick,
  headCheckState,
  LAST_USED_OPTIONS,
  lastUsedInfo,
  nextSort,
  sizeBytes,
  sortApps,
  toggleChip,
  vendorLink,
  type AppCategory,
  type InstalledApp,
  type SortKey,
  type SortState,
  type UninstallResult,
} from "./installedAppsRules";

export const UNINSTALLER_CACHE_KEY = "page:uninstaller";

/** Pause between two uninstallers of a bulk run, so they start one after another. */
export const BULK_PAUSE_MS = 600;
/** The list is read again this long after a bulk run, when the uninstallers had time to act. */
export const BULK_REFRESH_MS = 2_000;

interface AppsData {
  apps: InstalledApp[];
}

async function loadApps(): Promise<AppsData> {
  const answer = await api.listInstalledApps();
  return { apps: Array.isArray(answer) ? (answer as InstalledApp[]) : [] };
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

async function openVendorUrl(url: string) {
  try {
    await invokeCommand("opener:open_url", { url });
  } catch (error) {
    pushToast(`Failed to open: ${errorText(error)}`, "error");
  }
}

const SILENT_INFERRED_TITLE =
  "No vendor-provided silent flag - using a generic MSI/Inno Setup fallback. May fall back to the GUI uninstaller for non-conformant installers.";
const SILENT_VENDOR_TITLE = "Run the vendor's silent/quiet switches - no UI";

function SortHead({
  label,
  sortKey,
  sort,
  onSort,
  numeric = false,
}: {
  label: string;
  sortKey: SortKey;
  sort: SortState;
  onSort: (key: SortKey) => void;
  numeric?: boolean;
}) {
  const active = sort.key === sortKey;
  const onKey = (event: KeyboardEvent) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onSort(sortKey);
    }
  };
  return (
    <div
      role="columnheader"
      tabIndex={0}
      aria-sort={active ? (sort.dir === "asc" ? "ascending" : "descending") : "none"}
      className={joinClasses("apps-col", "apps-col-sortable", numeric && "apps-col-num", active && "active")}
      onClick={() => onSort(sortKey)}
      onKeyDown={onKey}
    >
      {label}
      {active && (
        <span className="apps-sort-arrow" aria-hidden="true">
          {sort.dir === "asc" ? " ▲" : " ▼"}
        </span>
      )}
    </div>
  );
}

function Detail({ term, children, mono = false, note }: { term: string; children: ReactNode; mono?: boolean; note?: ReactNode }) {
  return (
    <>
      <dt>
        {term}
        {note}
      </dt>
      <dd className={mono ? "mono" : undefined}>{children}</dd>
    </>
  );
}

const orDash = (text: string | null | undefined) => (text === null || text === undefined || text === "" ? "-" : text);

function AppDetails({ app }: { app: InstalledApp }) {
  const quiet = app.quietUninstallString;
  const vendor = app.urlInfoAbout;
  const link = vendorLink(vendor);
  return (
    <div className="apps-row-details">
      <dl>
        <Detail term="Version">{orDash(app.version)}</Detail>
        <Detail term="Publisher">{orDash(app.publisher)}</Detail>
        <Detail term="Install location" mono>
          {orDash(app.installLocation)}
        </Detail>
        <Detail term="Source">{orDash(app.source)}</Detail>
        <Detail term="Uninstall string" mono>
          {orDash(app.uninstallString)}
        </Detail>
        {typeof quiet === "string" && quiet !== "" && (
          <Detail
            term="Silent uninstall"
            mono
            note={app.quietUninstallSynthetic ? <span className="apps-detail-note"> (inferred)</span> : undefined}
          >
            {quiet}
          </Detail>
        )}
        {typeof vendor === "string" && vendor !== "" && (
          <Detail term="Vendor URL">
            {link !== null ? (
              <a
                href={link}
                target="_blank"
                rel="noopener noreferrer"
                onClick={(event) => {
                  event.preventDefault();
                  void openVendorUrl(link);
                }}
              >
                {vendor}
              </a>
            ) : (
              vendor
            )}
          </Detail>
        )}
      </dl>
    </div>
  );
}

function HeadCheckbox({ state, onClick }: { state: "none" | "mixed" | "all"; onClick: () => void }) {
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (ref.current) ref.current.indeterminate = state === "mixed";
  }, [state]);
  return (
    <input
      ref={ref}
      type="checkbox"
      aria-label="Select all visible apps"
      checked={state === "all"}
      aria-checked={state === "mixed" ? "mixed" : state === "all"}
      onChange={onClick}
    />
  );
}

/** Installed programs with filters and sorting; uninstalling launches each program's own uninstaller. */
export function InstalledAppsTab() {
  const view = watchPageData<AppsData>(UNINSTALLER_CACHE_KEY, loadApps);
  const apps = view.data?.apps ?? null;
  const [search, setSearch] = useState("");
  const [selected, setSelected] = useState<ReadonlySet<string>>(() => new Set());
  const [running, setRunning] = useState<ReadonlySet<string>>(() => new Set());
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set());
  const [sort, setSort] = useState<SortState>(DEFAULT_SORT);
  const [threshold, setThreshold] = useState(0);
  const [chips, setChips] = useState<ReadonlySet<AppCategory>>(() => new Set<AppCategory>(["app"]));
  const refreshTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(true);
  const toastedError = useRef<string | null>(null);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (refreshTimer.current !== null) clearTimeout(refreshTimer.current);
      refreshTimer.current = null;
    };
  }, []);

  useEffect(() => {
    if (view.error === null) {
      toastedError.current = null;
      return;
    }
    if (view.error === toastedError.current) return;
    toastedError.current = view.error;
    pushToast(`Failed to list apps: ${view.error}`, "error");
  }, [view.error]);

  const list = apps ?? [];
  const counts = useMemo(() => categoryCounts(list), [list]);
  const visible = useMemo(
    () => sortApps(filterApps(list, { chips, search, thresholdDays: threshold }), sort),
    [list, chips, search, threshold, sort],
  );

  const refresh = () => {
    setSelected(new Set());
    setExpanded(new Set());
    void view.reload().catch(() => {});
  };

  const mark = (id: string, on: boolean) =>
    setRunning((current) => {
      const next = new Set(current);
      if (on) next.add(id);
      else next.delete(id);
      return next;
    });

  const launch = async (app: InstalledApp, quiet: boolean) => {
    mark(app.id, true);
    try {
      const result = await api.uninstallApp(app.id, quiet);
      const answer = (result ?? {}) as Partial<UninstallResult>;
      if (answer.launched === true) {
        pushToast(`Uninstaller launched for ${app.name}`, "success");
      } else {
        pushToast(`Failed to launch uninstaller for ${app.name}: ${answer.error || "unknown"}`, "error");
      }
    } catch (error) {
      pushToast(`Uninstall failed: ${errorText(error)}`, "error");
    } finally {
      mark(app.id, false);
    }
  };

  const uninstallOne = async (app: InstalledApp, quiet: boolean) => {
    const confirmed = await askConfirm({
      title: `Uninstall ${app.name}?`,
      message: `This will launch ${app.name}'s uninstaller${quiet ? " in silent mode" : ""}. The uninstaller is run by Windows; Corvantix only triggers it.`,
      confirmLabel: "Uninstall",
      destructive: true,
    });
    if (!confirmed) return;
    await launch(app, quiet);
  };

  const uninstallSelected = async () => {
    const targets = bulkTargets(list, selected);
    const n = targets.length;
    if (n === 0) return;
    const confirmed = await askConfirm({
      title: `Uninstall ${n} app${n === 1 ? "" : "s"}?`,
      message:
        "Each uninstaller will be launched in turn. UAC may prompt for elevation. This cannot be undone from inside Corvantix.",
      confirmLabel: `Uninstall ${n}`,
      destructive: true,
    });
    if (!confirmed) return;
    for (const app of targets) {
      await launch(app, bulkRunsQuiet(app));
      await wait(BULK_PAUSE_MS);
    }
    if (!mounted.current) return;
    if (refreshTimer.current !== null) clearTimeout(refreshTimer.current);
    refreshTimer.current = setTimeout(() => {
      refreshTimer.current = null;
      if (mounted.current) refresh();
    }, BULK_REFRESH_MS);
  };

  const toggle = (set: ReadonlySet<string>, id: string) => {
    const next = new Set(set);
    if (next.has(id)) next.delete(id);
    else next.add(id);
    return next;
  };

  const firstLoad = view.loading && apps === null;
  const busy = view.loading || view.refreshing;
  const headState = headCheckState(selected.size, visible.length);

  return (
    <div className="installed-apps-tab">
      <div className="single-scan-toolbar uninstaller-toolbar">
        <button type="button" className="btn ghost" disabled={firstLoad} onClick={refresh}>
          {firstLoad ? "Loading…" : view.refreshing ? "Refreshing…" : "🔄 Refresh"}
        </button>
        <button
          type="button"
          className="btn btn-danger"
          disabled={selected.size === 0}
          onClick={() => void uninstallSelected()}
        >
          {selected.size > 0 ? `Uninstall (${selected.size})` : "Uninstall"}
        </button>
      </div>

      <div className="uninstaller-chips" role="toolbar" aria-label="Filter by category">
        {CATEGORY_CHIPS.map((chip) => {
          const on = chips.has(chip.id);
          return (
            <button
              key={chip.id}
              type="button"
              className={joinClasses("uninstaller-chip", on && "active")}
              aria-pressed={on}
              title={chipTooltip(chip.label, on, counts[chip.id])}
              onClick={() => {
                const next = toggleChip(chips, chip.id);
                if (next === chips) return;
                setChips(next);
                setSelected(new Set());
              }}
            >
              <span className="uninstaller-chip-icon" aria-hidden="true">
                {chip.icon}
              </span>
              {chip.label}
              <span className="uninstaller-chip-count">{counts[chip.id]}</span>
            </button>
          );
        })}
      </div>

      <div className="tab-toolbar apps-filter-row">
        <input
          type="search"
          className="search-input apps-search"
          placeholder="Search by name or publisher…"
          aria-label="Search by name or publisher"
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
        <Dropdown
          value={threshold}
          onChange={setThreshold}
          options={LAST_USED_OPTIONS}
          triggerIcon="⏱️"
          title="Filter to apps that haven't been launched in this long. Falls back to install date when no UserAssist record exists."
        />
      </div>

      <div className="apps-grid" role="table" aria-label="Installed apps">
        <div className="apps-grid-head" role="row">
          <div className="apps-col" role="columnheader">
            <HeadCheckbox state={headState} onClick={() => setSelected(headCheckClick(selected, visible))} />
          </div>
          <div className="apps-col" role="columnheader" aria-label="Details" />
          <SortHead label="Name" sortKey="name" sort={sort} onSort={(k) => setSort(nextSort(sort, k))} />
          <SortHead label="Installed" sortKey="date" sort={sort} onSort={(k) => setSort(nextSort(sort, k))} />
          <SortHead label="Last used" sortKey="lastUsed" sort={sort} onSort={(k) => setSort(nextSort(sort, k))} />
          <SortHead label="Size" sortKey="size" sort={sort} numeric onSort={(k) => setSort(nextSort(sort, k))} />
          <div className="apps-col apps-col-actions" role="columnheader">
            Action
          </div>
        </div>
        {busy ? (
          <LoadingIndicator
            title="Reading the installed-apps registry…"
            body="Walking ARP keys, joining UserAssist for last-used, and resolving install dates."
          />
        ) : visible.length === 0 ? (
          <EmptyState icon="📦" title="No apps match" body="Try clearing filters or search." />
        ) : (
          visible.map((app) => {
            const open = expanded.has(app.id);
            const isRunning = running.has(app.id);
            const used = lastUsedInfo(app);
            const bytes = sizeBytes(app);
            const quiet = app.quietUninstallString;
            return (
              <div key={app.id} className={joinClasses("apps-row-group", open && "open")} role="rowgroup" data-app-id={app.id}>
                <div className={joinClasses("apps-row", selected.has(app.id) && "selected")} role="row">
                  <div className="apps-col" role="cell">
                    <input
                      type="checkbox"
                      aria-label={`Select ${app.name}`}
                      checked={selected.has(app.id)}
                      onChange={() => setSelected((s) => toggle(s, app.id))}
                    />
                  </div>
                  <div className="apps-col" role="cell">
                    <button
                      type="button"
                      className={joinClasses("expand-toggle", open && "open")}
                      aria-label={open ? "Hide details" : "Show details"}
                      aria-expanded={open}
                      onClick={() => setExpanded((s) => toggle(s, app.id))}
                    >
                      <span className="caret" aria-hidden="true">
                        ›
                      </span>
                    </button>
                  </div>
                  <div className="apps-col" role="cell">
                    <div className="app-name-cell">
                      <AppIcon path={app.iconPath} name={app.name} size={32} />
                      <div className="app-name-text">
                        <span className="app-name">{app.name}</span>
                        {typeof app.publisher === "string" && app.publisher !== "" && (
                          <span className="app-sub">{app.publisher}</span>
                        )}
                      </div>
                    </div>
                  </div>
                  <div className="apps-col" role="cell">
                    {formatInstallDate(app.installDate)}
                  </div>
                  <div className="apps-col" role="cell">
                    {used !== null ? <Pill tone={used.tone}>{used.label}</Pill> : <span className="apps-col-empty">-</span>}
                  </div>
                  <div className="apps-col apps-col-num" role="cell">
                    {bytes !== null ? formatBytes(bytes) : "-"}
                  </div>
                  <div className="apps-col apps-col-actions" role="cell">
                    <SplitButton
                      primaryLabel={isRunning ? "…" : "Uninstall"}
                      primaryClassName="btn btn-danger"
                      primaryTitle="Launch the official uninstaller (UI may appear)"
                      disabled={isRunning}
                      onPrimary={() => void uninstallOne(app, false)}
                      items={
                        typeof quiet === "string" && quiet !== ""
                          ? [
                              app.quietUninstallSynthetic
                                ? {
                                    label: "Silent uninstall (inferred)",
                                    title: SILENT_INFERRED_TITLE,
                                    onClick: () => void uninstallOne(app, true),
                                  }
                                : {
                                    label: "Silent uninstall",
                                    title: SILENT_VENDOR_TITLE,
                                    onClick: () => void uninstallOne(app, true),
                                  },
                            ]
                          : []
                      }
                    />
                  </div>
                </div>
                {open && <AppDetails app={app} />}
              </div>
            );
          })
        )}
      </div>
    </div>
  );
}
