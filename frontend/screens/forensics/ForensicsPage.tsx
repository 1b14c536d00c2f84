import { usePersistentTab } from "../../components/SegmentedTabs";
import type { ScreenProps } from "../../shell/screens";
import { tabKey } from "../../state/storageKeys";
import { HubFrame } from "../hubs/HubFrame";
import { ArtifactBrowser } from "./ArtifactBrowser";
import { DriftView } from "./DriftView";

const TABS = [
  {
    id: "artifacts",
    label: "Artifacts",
    icon: "🔬",
    subtitle: "Read-only inspection of Windows activity, persistence, and execution artifacts.",
  },
  {
    id: "drift",
    label: "Drift",
    icon: "📸",
    subtitle: "Snapshot what's installed and running, then see what changed since.",
  },
] as const;

/** The forensics hub: the artifact collectors and the drift snapshots. */
export function ForensicsPage({ tab }: Pick<ScreenProps, "tab">) {
  const ids = TABS.map((t) => t.id);
  const initial = tab !== null && (ids as readonly string[]).includes(tab) ? tab : "artifacts";
  const [current, choose] = usePersistentTab(tabKey("forensics"), initial, ids);
  const active = TABS.find((t) => t.id === current) ?? TABS[0];
  return (
    <HubFrame
      emoji="🔬"
      name="Forensics"
      subtitle={active.subtitle}
      tabs={TABS}
      active={active.id}
      onChange={choose}
    >
      {active.id === "artifacts" ? <ArtifactBrowser /> : <DriftView />}
    </HubFrame>
  );
}
