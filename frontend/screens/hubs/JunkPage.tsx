import type { ScreenProps } from "../../shell/screens";
import { HubPage } from "./HubPage";
import { junkTabs } from "./hubTabs";

/** The six cache and temporary-file modules, one tab each. */
export function JunkPage({ tab, modules, modulesLoaded }: ScreenProps) {
  return (
    <HubPage
      hub="junk"
      emoji="🧹"
      name="Junk"
      tabs={junkTabs}
      defaultTab="system"
      tab={tab}
      modules={modules}
      modulesLoaded={modulesLoaded}
    />
  );
}
