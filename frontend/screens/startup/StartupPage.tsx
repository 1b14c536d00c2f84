import { usePersistentTab } from "../../components/SegmentedTabs";
import { HubFrame } from "../hubs/HubFrame";
import { tabKey } from "../../state/storageKeys";
import type { ScreenProps } from "../../shell/screens";
import { BrokenLoginItemsTab } from "./BrokenLoginItemsTab";
import { StartupEntriesTab } from "./StartupEntriesTab";

const TABS = [
  {
    id: "active",
    label: "Active",
    icon: "🚀",
    subtitle: "Control everything that runs at Windows login. Disabling is fully reversible.",
  },
  {
    id: "broken",
    label: "Broken",
    icon: "🗝️",
    subtitle: "Auto-start entries whose target executable no longer exists.",
  },
] as const;

export interface StartupPageProps extends Partial<Pick<ScreenProps, "tab">> {
  initialTab?: string;
}

/** The Startup hub: active startup entries and broken login items. */
export function StartupPage({ tab = null, initialTab }: StartupPageProps) {
  const ids = TABS.map((t) => t.id);
  const wanted = tab ?? initialTab ?? "active";
  const initial = (ids as readonly string[]).includes(wanted) ? wanted : "active";
  const [current, choose] = usePersistentTab(tabKey("startup"), initial, ids);
  const active = TABS.find((t) => t.id === current) ?? TABS[0];
  return (
    <HubFrame
      emoji="🚀"
      name="Startup"
      subtitle={active.subtitle}
      tabs={TABS}
      active={active.id}
      onChange={choose}
    >
      {active.id === "active" ? <StartupEntriesTab /> : <BrokenLoginItemsTab />}
    </HubFrame>
  );
}
