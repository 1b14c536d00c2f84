import { useEffect, useState, type KeyboardEvent, type ReactNode } from "react";
import { api } from "../../bridge/api";
import { busyTracker as pageBusyTracker, type BusyTracker } from "../../bridge/busyTracker";
import type { Manifest } from "../../bridge/types";
import { formatBytes, formatTimeAgo } from "../../lib/format";
import { pipelineActivityStore, type ActivityFeedEntry, type PipelineActivityStore } from "../../state/activityFeed";
import { useStoreVersion } from "../../state/changeNotifier";
import { maintenanceStore as pageMaintenanceStore, type MaintenanceStore } from "../../state/maintenanceStore";
import { scanRegistry as pageScanRegistry, type ScanRegistry } from "../../state/scanRegistry";
import { readStored, writeStored } from "../../state/storage";
import { storageKeys } from "../../state/storageKeys";
import { modulePageIn } from "../modulePage";
import type { PageSetter } from "../routes";
import { announceUpdate } from "../updateNotice";
import {
  activityDuration,
  buildActivityRows,
  busyPageLabels,
  feedIcon,
  feedTime,
  feedTone,
  isVersionNotice,
  maintenanceStatus,
  scanStatus,
  type MaintenanceRow,
  type ScanRow,
  type Tone,
} from "./activityRows";

export interface ActivityStores {
  registry: ScanRegistry;
  maintenance: MaintenanceStore;
  busy: BusyTracker;
  feed: PipelineActivityStore;
  now: () => number;
}

export interface ActivityDrawerProps {
  open: boolean;
  onClose: () => void;
  modules: readonly Manifest[];
  setPage: PageSetter;
  stores?: Partial<ActivityStores>;
}

export const REFRESH_MS = 30_000;
const ERROR_CHARS = 80;

function readAck(): number {
  const value = Number(readStored(storageKeys.activityAck));
  return Number.isFinite(value) ? value : 0;
}

/** What runs now and what finished recently, with an unread mark; drawn only while open. */
export function ActivityDrawer({ open, onClose, modules, setPage, stores = {} }: ActivityDrawerProps) {
  const registry = stores.registry ?? pageScanRegistry;
  const maintenance = stores.maintenance ?? pageMaintenanceStore;
  const busy = stores.busy ?? pageBusyTracker;
  const feedStore = stores.feed ?? pipelineActivityStore;
  const now = stores.now ?? Date.now;

  // Read once when the shell starts; opening and closing leave it alone.
  const [ack, setAck] = useState(readAck);
  useStoreVersion(registry);
  useStoreVersion(maintenance);
  useStoreVersion(busy);
  useStoreVersion(feedStore);

  // Relative times stay current while the drawer is open.
  const [, setTick] = useState(0);
  useEffect(() => {
    if (!open) return;
    const timer = setInterval(() => setTick((t) => t + 1), REFRESH_MS);
    return () => clearInterval(timer);
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [open, onClose]);

  if (!open) return null;

  const m = maintenance.getState();
  const rows = buildActivityRows({
    scans: registry.entries(),
    getHistory: (id) => registry.getHistory(id),
    modules,
    tasks: m.tasks,
    running: m.running,
    lastRun: m.lastRun,
    busyPages: busy.busyPages(),
    feed: feedStore.entries(),
    ack,
  });
  const at = now();

  const markRead = () => {
    const t = now();
    writeStored(storageKeys.activityAck, String(t));
    setAck(t);
  };
  const clear = () => {
    registry.clearHistory();
    maintenance.clearFinished();
    feedStore.clear();
    markRead();
  };
  const go = (page: string, tab: string | null = null) => {
    setPage(page, tab);
    onClose();
  };
  const openScan = (row: ScanRow) => {
    const target = modulePageIn(row.moduleId, modules);
    go(target.page, target.tab);
  };
  const openFeed = (entry: ActivityFeedEntry) => {
    if (isVersionNotice(entry)) {
      api.checkForUpdates().then(announceUpdate, () => {});
    } else {
      setPage("pipelines");
    }
    onClose();
  };

  const runningNow = rows.runningCount > 0;
  return (
    <div
      className="activity-backdrop"
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <aside className="activity-drawer" role="dialog" aria-modal="true" aria-label="Activity center">
        <div className="activity-head">
          <div className="activity-head-text">
            <h2 className="activity-title">Activity</h2>
            <div className="activity-sub">
              {runningNow
                ? `${rows.runningCount} task${rows.runningCount === 1 ? "" : "s"} running`
                : "All tasks idle"}
            </div>
          </div>
          <div className="activity-head-actions">
            {rows.unreadCount > 0 && (
              <button type="button" className="btn btn-ghost btn-sm" title="Mark every finished item as seen" onClick={markRead}>
                Mark all read
              </button>
            )}
            {rows.hasFinished && (
              <button type="button" className="btn btn-ghost btn-sm" title="Remove every finished item from the list" onClick={clear}>
                Clear
              </button>
            )}
            <button type="button" className="btn btn-ghost btn-sm" aria-label="Close" onClick={onClose}>
              ✕
            </button>
          </div>
        </div>
        <div className="activity-body">
          {runningNow && (
            <section className="activity-section">
              <div className="activity-section-label">Running now</div>
              {rows.runningScans.map((row) => (
                <ScanActivityRow
                  key={row.moduleId}
                  row={row}
                  now={at}
                  unread={false}
                  onOpen={() => openScan(row)}
                  onCancel={() => registry.cancel(row.moduleId)}
                />
              ))}
              {rows.runningTasks.map((row) => (
                <MaintenanceActivityRow
                  key={row.taskId}
                  row={row}
                  now={at}
                  unread={false}
                  onOpen={() => go("maintenance")}
                  onAbort={() => void maintenance.cancelTask(row.taskId).catch(() => {})}
                />
              ))}
              {rows.busyRows.map((page) => (
                <BusyPageRow key={page} page={page} onOpen={() => go(page)} />
              ))}
            </section>
          )}
          <section className="activity-section">
            <div className="activity-section-label">Recent</div>
            {!rows.hasFinished && (
              <div className="activity-empty">
                No finished tasks yet. Run a scan, kick off Maintenance, or upgrade an app to see history here.
              </div>
            )}
            {rows.finishedScans.map((row) => (
              <ScanActivityRow
                key={row.moduleId}
                row={row}
                now={at}
                unread={row.time > ack}
                onOpen={() => openScan(row)}
              />
            ))}
            {rows.finishedTasks.map((row) => (
              <MaintenanceActivityRow
                key={row.taskId}
                row={row}
                now={at}
                unread={(row.lastRun?.finishedAt ?? 0) > ack}
                onOpen={() => go("maintenance")}
              />
            ))}
            {rows.feed.map((entry) => (
              <FeedActivityRow
                key={entry.id}
                entry={entry}
                now={at}
                unread={feedTime(entry) > ack}
                onOpen={() => openFeed(entry)}
              />
            ))}
          </section>
        </div>
      </aside>
    </div>
  );
}

interface RowFrameProps {
  unread: boolean;
  onOpen: () => void;
  children: ReactNode;
}

/** A row that opens its page; a div in the role of a button, as it may hold a button of its own. */
function RowFrame({ unread, onOpen, children }: RowFrameProps) {
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      onOpen();
    }
  };
  return (
    <div className={unread ? "activity-row is-unread" : "activity-row"} role="button" tabIndex={0} onClick={onOpen} onKeyDown={onKeyDown}>
      {children}
    </div>
  );
}

function Status({ text, tone }: { text: string; tone: Tone }) {
  return (
    <span className={`activity-status activity-status-${tone}`}>
      {tone === "scanning" && <span className="activity-spinner" aria-hidden="true" />}
      {text}
    </span>
  );
}

function CancelButton({ label, text, onClick }: { label: string; text: string; onClick: () => void }) {
  return (
    <button
      type="button"
      className="activity-row-cancel"
      aria-label={label}
      onClick={(event) => {
        event.stopPropagation();
        onClick();
      }}
    >
      {text}
    </button>
  );
}

function ScanActivityRow({
  row,
  now,
  unread,
  onOpen,
  onCancel,
}: {
  row: ScanRow;
  now: number;
  unread: boolean;
  onOpen: () => void;
  onCancel?: () => void;
}) {
  const state = row.state;
  const result = state?.result ?? null;
  // A running scan tells nothing of the earlier one.
  const history = state?.scanning ? null : row.history;
  const finish = state?.finishedAt ?? history?.finishedAt ?? null;
  const items = result ? (Array.isArray(result.items) ? result.items.length : 0) : (history?.itemCount ?? null);
  const bytes = result ? (result.total_size ?? 0) : (history?.totalBytes ?? 0);
  const duration =
    state && state.startedAt !== null && state.finishedAt !== null ? state.finishedAt - state.startedAt : null;
  const meta: string[] = [];
  if (finish !== null) meta.push(formatTimeAgo(finish, now));
  if (items !== null) meta.push(`${items.toLocaleString()} items`);
  if (bytes > 0) meta.push(formatBytes(bytes));
  if (duration !== null) meta.push(activityDuration(duration));
  const failed = state !== null && !state.scanning && !state.cancelled && state.error !== null;
  return (
    <RowFrame unread={unread} onOpen={onOpen}>
      <div className="activity-row-head">
        {unread && <span className="activity-unread-dot" aria-hidden="true" />}
        <span className="activity-row-name">{row.name}</span>
        <span className="activity-row-head-right">
          <Status {...scanStatus(row)} />
          {onCancel && <CancelButton label="Cancel scan" text="Cancel" onClick={onCancel} />}
        </span>
      </div>
      {(meta.length > 0 || failed) && (
        <div className="activity-row-meta">
          {meta.join(" · ")}
          {failed && (
            <span className="activity-row-error" title={state.error ?? ""}>
              {`${meta.length > 0 ? " " : ""}· ${(state.error ?? "").slice(0, ERROR_CHARS)}`}
            </span>
          )}
        </div>
      )}
    </RowFrame>
  );
}

function MaintenanceActivityRow({
  row,
  now,
  unread,
  onOpen,
  onAbort,
}: {
  row: MaintenanceRow;
  now: number;
  unread: boolean;
  onOpen: () => void;
  onAbort?: () => void;
}) {
  const meta: string[] = [];
  if (row.lastRun) meta.push(formatTimeAgo(row.lastRun.finishedAt, now));
  if (row.lastRun && !row.running) meta.push(`exit ${row.lastRun.exitCode}`);
  return (
    <RowFrame unread={unread} onOpen={onOpen}>
      <div className="activity-row-head">
        {unread && <span className="activity-unread-dot" aria-hidden="true" />}
        <span className="activity-row-name">
          {row.label} <span className="activity-row-tag">Maintenance</span>
        </span>
        <span className="activity-row-head-right">
          <Status {...maintenanceStatus(row)} />
          {onAbort && <CancelButton label="Abort task" text="Abort" onClick={onAbort} />}
        </span>
      </div>
      {meta.length > 0 && <div className="activity-row-meta">{meta.join(" · ")}</div>}
    </RowFrame>
  );
}

function BusyPageRow({ page, onOpen }: { page: string; onOpen: () => void }) {
  return (
    <RowFrame unread={false} onOpen={onOpen}>
      <div className="activity-row-head">
        <span className="activity-row-name">
          {busyPageLabels[page] ?? page} <span className="activity-row-tag">Page</span>
        </span>
        <span className="activity-row-head-right">
          <Status text="Working" tone="scanning" />
        </span>
      </div>
      <div className="activity-row-meta">In progress</div>
    </RowFrame>
  );
}

function FeedActivityRow({
  entry,
  now,
  unread,
  onOpen,
}: {
  entry: ActivityFeedEntry;
  now: number;
  unread: boolean;
  onOpen: () => void;
}) {
  const notice = isVersionNotice(entry);
  const time = feedTime(entry);
  const classes = ["activity-row", `activity-row-${feedTone(entry)}`];
  if (unread) classes.push("activity-row-unread");
  return (
    <button
      type="button"
      className={classes.join(" ")}
      title={`${notice ? "Update available: " : "Pipeline: "}${entry.pipelineName}\n${entry.body}`}
      onClick={onOpen}
    >
      <span className="activity-row-icon" aria-hidden="true">
        {feedIcon(entry)}
      </span>
      <span className="activity-row-body">
        <span className="activity-row-title">
          <strong>{entry.pipelineName}</strong>
          <small style={{ marginLeft: 6 }}>
            {notice ? "(Update)" : "(Pipeline)"}
          </small>
        </span>
        <span className="activity-row-meta">
          {entry.body}
          {Number.isFinite(time) && time > 0 && <small>{` · ${formatTimeAgo(time, now)}`}</small>}
        </span>
      </span>
    </button>
  );
}
