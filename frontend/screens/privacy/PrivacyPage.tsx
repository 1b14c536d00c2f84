import { usePersistentTab } from "../../components/SegmentedTabs";
import { HubFrame } from "../hubs/HubFrame";
import { tabKey } from "../../state/storageKeys";
import type { ScreenProps } from "../../shell/screens";
import { PrivacyToggleList } from "./PrivacyToggleList";
import { SecureShredder } from "./SecureShredder";

const TABS = [
  {
    id: "settings",
    label: "Settings",
    icon: "🛡️",
    subtitle:
      "Curated registry hardening - telemetry, advertising ID, location, diagnostic data, app permissions, and more. Every change is reversible.",
  },
  {
    id: "shredder",
    label: "Shredder",
    icon: "🔥",
    subtitle:
      "Multi-pass overwrite of a file's bytes (zeros -> ones -> random) before deletion, so forensic recovery is infeasible.",
  },
] as const;

/** The privacy hub: the toggles and the shredder. */
export function PrivacyPage({ tab }: Pick<ScreenProps, "tab">) {
  const ids = TABS.map((t) => t.id);
  const initial = tab !== null && (ids as readonly string[]).includes(tab) ? tab : "settings";
  const [current, choose] = usePersistentTab(tabKey("privacy"), initial, ids);
  const active = TABS.find((t) => t.id === current) ?? TABS[0];
  return (
    <HubFrame
      emoji="🛡️"
      name="Privacy"
      subtitle={active.subtitle}
      tabs={TABS}
      active={active.id}
      onChange={choose}
    >
      {active.id === "settings" ? <PrivacyToggleList /> : <SecureShredder />}
    </HubFrame>
  );
}
