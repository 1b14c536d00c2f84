import { usePersistentTab } from "../../components/SegmentedTabs";
import { HubFrame } from "../hubs/HubFrame";
import { tabKey } from "../../state/storageKeys";
import type { ScreenProps } from "../../shell/screens";
import { BloatwareTab } from "./BloatwareTab";
import { InstalledAppsTab } from "./InstalledAppsTab";
import { LanguageFilesTab } from "./LanguageFilesTab";

const TABS = [
  {
    id: "apps",
    label: "Apps",
    icon: "📋",
    subtitle:
      "Every app the registry knows about - Win32, MSI, MSIX/Appx, and side-loaded packages. Launches the official uninstaller (UAC may prompt).",
  },
  {
    id: "bloatware",
    label: "Bloatware",
    icon: "🪣",
    subtitle:
      "Curated catalog of preinstalled Microsoft Store apps and OEM bundles. Pick a safety profile, review, and remove what you don't need.",
  },
  {
    id: "languages",
    label: "Languages",
    icon: "🌐",
    subtitle:
      "Installed Windows display languages and the disk space their MUI bundles occupy. Read-only inventory.",
  },
] as const;

/** The Uninstall hub: installed apps, pre-installed bloatware and display languages. */
export function UninstallPage({ tab }: Pick<ScreenProps, "tab">) {
  const ids = TABS.map((t) => t.id);
  const initial = tab !== null && (ids as readonly string[]).includes(tab) ? tab : "apps";
  const [current, choose] = usePersistentTab(tabKey("uninstall"), initial, ids);
  const active = TABS.find((t) => t.id === current) ?? TABS[0];
  return (
    <HubFrame
      emoji="🗑️"
      name="Uninstall"
      subtitle={active.subtitle}
      tabs={TABS}
      active={active.id}
      onChange={choose}
    >
      {active.id === "apps" ? (
        <InstalledAppsTab />
      ) : active.id === "bloatware" ? (
        <BloatwareTab />
      ) : (
        <LanguageFilesTab />
      )}
    </HubFrame>
  );
}
