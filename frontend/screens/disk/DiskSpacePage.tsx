import type { ReactNode } from "react";
import { LoadingIndicator } from "../../components/LoadingIndicator";
import { usePersistentTab } from "../../components/SegmentedTabs";
import type { ScreenProps } from "../../shell/screens";
import { tabKey } from "../../state/storageKeys";
import { HubFrame } from "../hubs/HubFrame";
import { ModuleRunner } from "../runner/ModuleRunner";
import { DuplicateFinder } from "./DuplicateFinder";
import { TreemapScreen } from "./TreemapScreen";

const TABS = [
  {
    id: "large",
    label: "Large & Old",
    icon: "🗂️",
    subtitle:
      "Files over a configurable size threshold that haven't been touched in months - usually the highest-leverage cleanup target.",
  },
  {
    id: "duplicates",
    label: "Duplicates",
    icon: "🧬",
    subtitle:
      "Files with identical content across folders, drives, and network shares. Network paths are read-only.",
  },
  {
    id: "treemap",
    label: "Treemap",
    icon: "🗺️",
    subtitle:
      "Visual map of the biggest folders under a path. Larger rectangle = more disk space. Click a folder to drill in.",
  },
] as const;

const LARGE_FILES_MODULE = "large-files";

export type DiskSpacePageProps = Partial<Pick<ScreenProps, "tab" | "modules" | "modulesLoaded">> & {
  initialTab?: string;
};

/** The Disk Space hub: large and old files, duplicates and the treemap. */
export function DiskSpacePage({ tab = null, modules = [], modulesLoaded = true, initialTab }: DiskSpacePageProps) {
  const ids = TABS.map((t) => t.id);
  const wanted = tab ?? initialTab ?? "large";
  const initial = (ids as readonly string[]).includes(wanted) ? wanted : "large";
  const [current, choose] = usePersistentTab(tabKey("disk-space"), initial, ids);
  const active = TABS.find((t) => t.id === current) ?? TABS[0];

  let content: ReactNode;
  if (active.id === "duplicates") {
    content = <DuplicateFinder />;
  } else if (active.id === "treemap") {
    content = <TreemapScreen />;
  } else if (!modulesLoaded) {
    content = <LoadingIndicator title="Loading modules…" body="Reading scan manifests from disk." />;
  } else {
    const module = modules.find((m) => m.id === LARGE_FILES_MODULE);
    content = (
      <ModuleRunner module={module} title="Large & Old Files" subtitle={module?.description} embedded />
    );
  }

  return (
    <HubFrame
      emoji="🗄️"
      name="Disk Space"
      subtitle={active.subtitle}
      tabs={TABS}
      active={active.id}
      onChange={choose}
    >
      {content}
    </HubFrame>
  );
}
