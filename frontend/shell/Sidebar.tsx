import { useEffect, useRef, useState } from "react";
import { busyTracker } from "../bridge/busyTracker";
import { joinClasses } from "../components/Section";
import { useStoreVersion } from "../state/changeNotifier";
import { maintenanceStore } from "../state/maintenanceStore";
import { scanRegistry } from "../state/scanRegistry";
import { readStoredJson, writeStoredJson } from "../state/storage";
import { storageKeys } from "../state/storageKeys";
import brandMark from "../assets/brand-mark.svg";
import { APP_VERSION, groupIds, hubModules, sidebarGroups } from "./sidebarGroups";

export interface SidebarProps {
  page: string;
  setPage: (page: string) => void;
  customCount: number;
  pipelinesCount: number;
  onOpenActivity: () => void;
  onOpenPalette: (initialQuery?: string) => void;
}

// A stored value that is not a JSON list of group ids leaves every group open.
function readCollapsed(): Set<string> {
  const value = readStoredJson(storageKeys.sidebarCollapsed);
  if (!Array.isArray(value) || !value.every((id) => typeof id === "string" && groupIds.includes(id))) {
    return new Set();
  }
  return new Set(value as string[]);
}

export function Sidebar({
  page,
  setPage,
  customCount,
  pipelinesCount,
  onOpenActivity,
  onOpenPalette,
}: SidebarProps) {
  const groups = sidebarGroups(customCount, pipelinesCount);
  const [collapsed, setCollapsed] = useState(readCollapsed);

  // The group of the current page always shows it.
  useEffect(() => {
    const owner = sidebarGroups(0, 0).find((g) => g.items.some((i) => i.page === page));
    if (!owner) return;
    setCollapsed((old) => {
      if (!old.has(owner.id)) return old;
      const next = new Set(old);
      next.delete(owner.id);
      return next;
    });
  }, [page]);

  useEffect(() => {
    writeStoredJson(storageKeys.sidebarCollapsed, [...collapsed]);
  }, [collapsed]);

  const toggle = (groupId: string) =>
    setCollapsed((old) => {
      const next = new Set(old);
      if (next.has(groupId)) next.delete(groupId);
      else next.add(groupId);
      return next;
    });

  return (
    <aside className="sidebar">
      <div className="brand">
        <img className="brand-mark" src={brandMark} width={36} height={36} alt="Corvantix" />
        <div className="brand-text">
          <span className="brand-name">Corvantix</span>
          <span className="brand-sub">v{APP_VERSION}</span>
        </div>
        <ActivityButton onOpen={onOpenActivity} />
      </div>
      <SidebarSearch onOpenPalette={onOpenPalette} />
      <nav className="sidebar-nav">
        {groups.map((group) => {
          const isCollapsed = collapsed.has(group.id);
          return (
            <div key={group.id} className={joinClasses("nav-group", isCollapsed && "collapsed")}>
              <button
                type="button"
                className="nav-section"
                aria-expanded={!isCollapsed}
                onClick={() => toggle(group.id)}
              >
                <span className="nav-section-chevron" aria-hidden="true">
                  ▸
                </span>
                {group.label}
              </button>
              <div className="nav-group-items">
                {group.items.map((item) => (
                  <button
                    key={item.page}
                    type="button"
                    className={joinClasses("nav-item", item.page === page && "active")}
                    aria-current={item.page === page ? "page" : undefined}
                    tabIndex={isCollapsed ? -1 : undefined}
                    onClick={() => setPage(item.page)}
                  >
                    <span className="nav-icon" aria-hidden="true">
                      {item.icon}
                    </span>
                    <span className="nav-label">{item.label}</span>
                    <NavBusyIndicator page={item.page} />
                    {item.badge ? <span className="nav-badge">{item.badge}</span> : null}
                  </button>
                ))}
              </div>
            </div>
          );
        })}
      </nav>
      <div className="sidebar-footer">
        <button
          type="button"
          className="sidebar-footer-btn"
          title="AI Insights"
          aria-label="AI Insights"
          onClick={() => setPage("ai-insights")}
        >
          <span className="sidebar-footer-btn-icon" aria-hidden="true">
            🤖
          </span>
          <span className="sidebar-footer-btn-label">AI</span>
        </button>
        <button
          type="button"
          className="sidebar-footer-btn"
          title="Settings"
          aria-label="Settings"
          onClick={() => setPage("settings")}
        >
          <span className="sidebar-footer-btn-icon" aria-hidden="true">
            ⚙️
          </span>
          <span className="sidebar-footer-btn-label">Settings</span>
        </button>
      </div>
    </aside>
  );
}

/** Redraws on every change of the three stores that tell what runs. */
function useRunningWork(): void {
  useStoreVersion(scanRegistry);
  useStoreVersion(maintenanceStore);
  useStoreVersion(busyTracker);
}

export function isPageBusy(page: string): boolean {
  if (scanRegistry.get(page).scanning) return true;
  if ((hubModules[page] ?? []).some((id) => scanRegistry.get(id).scanning)) return true;
  if (page === "maintenance" && maintenanceStore.hasAnyRunning()) return true;
  return busyTracker.isBusy(page);
}

export function NavBusyIndicator({ page }: { page: string }) {
  useRunningWork();
  if (!isPageBusy(page)) return null;
  return (
    <span className="nav-scan-indicator" title="Work running in the background" aria-label="Busy" />
  );
}

/** Scanning modules, plus one for any running maintenance, plus the busy pages. */
export function activityCount(): number {
  const scanning = scanRegistry.entries().filter(([, state]) => state.scanning).length;
  return scanning + (maintenanceStore.hasAnyRunning() ? 1 : 0) + busyTracker.totalBusy();
}

export function ActivityButton({ onOpen }: { onOpen: () => void }) {
  useRunningWork();
  const count = activityCount();
  return (
    <button
      type="button"
      className="brand-activity"
      aria-label="Activity"
      title="Activity (running scans)"
      onClick={onOpen}
    >
      <span className="brand-activity-icon" aria-hidden="true">
        ⚡
      </span>
      {count > 0 && <span className="brand-activity-badge">{count}</span>}
    </button>
  );
}

/** A box that never keeps text: typing or a click opens the command palette. */
export function SidebarSearch({ onOpenPalette }: { onOpenPalette: (initialQuery?: string) => void }) {
  const inputRef = useRef<HTMLInputElement>(null);
  return (
    <div className="sidebar-search">
      <span className="sidebar-search-icon" aria-hidden="true">
        🔍
      </span>
      <input
        ref={inputRef}
        className="sidebar-search-input"
        type="text"
        value=""
        placeholder="Search…  Ctrl+K"
        aria-label="Search Corvantix (opens command palette)"
        onChange={(event) => {
          const text = event.target.value;
          if (text === "") return;
          event.target.blur();
          onOpenPalette(text);
        }}
        onClick={() => {
          inputRef.current?.blur();
          onOpenPalette("");
        }}
        onKeyDown={(event) => {
          if (event.key === "Escape") inputRef.current?.blur();
        }}
      />
    </div>
  );
}
