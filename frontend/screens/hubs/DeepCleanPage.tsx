import type { ScreenProps } from "../../shell/screens";
import { EmptyFoldersPanel } from "./EmptyFoldersPanel";
import { HubPage } from "./HubPage";
import { deepCleanTabs } from "./hubTabs";
import { OldProfilesPanel } from "./OldProfilesPanel";

/** Registry, firewall, view-state, trace and conflict-copy modules, old profiles and empty folders. */
export function DeepCleanPage({ tab, modules, modulesLoaded }: ScreenProps) {
  return (
    <HubPage
      hub="deep-clean"
      emoji="🧼"
      name="Deep Clean"
      tabs={deepCleanTabs}
      defaultTab="registry"
      tab={tab}
      modules={modules}
      modulesLoaded={modulesLoaded}
      renderPanel={(panel) => (panel.panel === "profiles" ? <OldProfilesPanel /> : <EmptyFoldersPanel />)}
    />
  );
}
