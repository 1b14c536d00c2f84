import { useCallback, useEffect, useState, type ReactNode } from "react";
import { writeStored } from "../state/storage";
import { joinClasses } from "./Section";

export interface SegmentedTab {
  id: string;
  label: ReactNode;
  icon?: ReactNode;
  count?: number;
}

export interface SegmentedTabsProps {
  tabs: readonly SegmentedTab[];
  active: string;
  onChange: (id: string) => void;
}

export function SegmentedTabs({ tabs, active, onChange }: SegmentedTabsProps) {
  return (
    <div className="seg-tabs" role="tablist">
      {tabs.map((tab) => (
        <button
          key={tab.id}
          type="button"
          role="tab"
          aria-selected={tab.id === active}
          className={joinClasses("seg-tab", tab.id === active && "active")}
          onClick={() => onChange(tab.id)}
        >
          {tab.icon !== undefined && tab.icon !== null && (
            <span className="seg-tab-icon" aria-hidden="true">
              {tab.icon}
            </span>
          )}
          {tab.label}
          {tab.count !== undefined && tab.count !== null && (
            <span className="seg-tab-count">{tab.count}</span>
          )}
        </button>
      ))}
    </div>
  );
}

/**
 * The current tab of a hub: starts at the tab the page gives (an alias page's tab,
 * else the hub's default) and follows it when the page gives another. The setter
 * stores the chosen id under `key`; the stored id is never read back, so a hub
 * always opens on the tab its page names.
 */
export function usePersistentTab(
  key: string,
  initialTab: string,
  tabIds: readonly string[],
): [string, (id: string) => void] {
  const [tab, setTab] = useState(initialTab);

  useEffect(() => {
    setTab(initialTab);
  }, [initialTab]);

  const tabList = tabIds.join("\n");
  const choose = useCallback(
    (id: string) => {
      if (!tabList.split("\n").includes(id)) return;
      setTab(id);
      writeStored(key, id);
    },
    [key, tabList],
  );

  return [tab, choose];
}
