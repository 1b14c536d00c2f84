import { PageHeader } from "../../components/PageHeader";
import { SegmentedTabs, usePersistentTab } from "../../components/SegmentedTabs";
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
    <div className="page hub-page">
      <PageHeader
        title={
          <span className="hub-title">
            <span className="page-icon hub-title-emoji" aria-hidden="true" style={{ marginRight: 8 }}>
              🗑️
            </span>
            Uninstall
          </span>
        }
        subtitle={active.subtitle}
      />
      <SegmentedTabs
        tabs={TABS.map(({ id, label, icon }) => ({ id, label, icon }))}
        active={active.id}
        onChange={choose}
      />
      <div className="hub-tab-content" role="tabpanel">
        {active.id === "apps" ? (
          <InstalledAppsTab />
        ) : active.id === "bloatware" ? (
          <BloatwareTab />
        ) : (
          <LanguageFilesTab />
        )}
      </div>
    </div>
  );
}
