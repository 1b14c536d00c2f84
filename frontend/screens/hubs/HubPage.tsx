import type { ReactNode } from "react";
import type { Manifest } from "../../bridge/types";
import { LoadingIndicator } from "../../components/LoadingIndicator";
import { usePersistentTab } from "../../components/SegmentedTabs";
import { tabKey, type TabHub } from "../../state/storageKeys";
import { ModuleRunner } from "../runner/ModuleRunner";
import { HubFrame } from "./HubFrame";
import { isModuleTab, type HubTab, type PanelTab } from "./hubTabs";

export interface HubPageProps {
  hub: TabHub;
  emoji: string;
  name: string;
  tabs: readonly HubTab[];
  defaultTab: string;
  /** The tab an alias page names; null for the hub's default tab. */
  tab: string | null;
  modules: readonly Manifest[];
  modulesLoaded?: boolean;
  renderPanel?: (tab: PanelTab) => ReactNode;
}

/** A hub of module tabs: header, tab strip and the current tab's runner or panel. */
export function HubPage({
  hub,
  emoji,
  name,
  tabs,
  defaultTab,
  tab,
  modules,
  modulesLoaded = true,
  renderPanel,
}: HubPageProps) {
  const ids = tabs.map((t) => t.id);
  const initial = tab !== null && ids.includes(tab) ? tab : defaultTab;
  const [current, choose] = usePersistentTab(tabKey(hub), initial, ids);
  const active = tabs.find((t) => t.id === current) ?? tabs[0]!;

  let content: ReactNode;
  if (!isModuleTab(active)) {
    content = renderPanel?.(active) ?? null;
  } else if (!modulesLoaded) {
    content = <LoadingIndicator title="Loading modules…" body="Reading scan manifests from disk." />;
  } else {
    content = (
      <ModuleRunner
        key={active.id}
        module={modules.find((m) => m.id === active.moduleId)}
        title={active.runnerTitle}
        subtitle={active.description}
        embedded
      />
    );
  }

  return (
    <HubFrame
      emoji={emoji}
      name={name}
      subtitle={active.description}
      tabs={tabs}
      active={active.id}
      onChange={choose}
    >
      {content}
    </HubFrame>
  );
}
