// The tabs of the Junk and Deep Clean hubs, in the order shown. A module tab runs one
// module; the two tool tabs of Deep Clean hold panels of their own.

export interface ModuleTab {
  id: string;
  label: string;
  icon: string;
  moduleId: string;
  runnerTitle: string;
  description: string;
}

export interface PanelTab {
  id: string;
  label: string;
  icon: string;
  panel: "profiles" | "empty";
  description: string;
}

export type HubTab = ModuleTab | PanelTab;

export const isModuleTab = (tab: HubTab): tab is ModuleTab => "moduleId" in tab;

export const junkTabs: readonly ModuleTab[] = [
  {
    id: "system",
    label: "System",
    icon: "🖥️",
    moduleId: "system-junk",
    runnerTitle: "System Junk",
    description:
      "Temp directories, DXCache, NVIDIA cache, Edge legacy, prefetch, and a long tail of system-level scratch space.",
  },
  {
    id: "app",
    label: "App Caches",
    icon: "📦",
    moduleId: "app-caches",
    runnerTitle: "App Caches & Logs",
    description:
      "Caches, logs, and crash dumps under each installed app's %APPDATA% / %LOCALAPPDATA% - auto-discovered, deduped against Smart Scan exclusions.",
  },
  {
    id: "browser",
    label: "Browsers",
    icon: "🌐",
    moduleId: "browser-cleanup",
    runnerTitle: "Browser Cleanup",
    description:
      "Caches, cookies, and history for Edge, Chrome, Brave, Opera, and Firefox. Close the browser before cleaning to avoid locked files.",
  },
  {
    id: "update",
    label: "Update",
    icon: "📥",
    moduleId: "update-cache",
    runnerTitle: "Update & Installer Cache",
    description:
      "Reclaim space from Windows Update, Delivery Optimization, prefetch, temp dirs, and Windows.old.",
  },
  {
    id: "dev",
    label: "Dev",
    icon: "🛠️",
    moduleId: "dev-caches",
    runnerTitle: "Developer Caches",
    description:
      "Package manager and toolchain caches: npm, Yarn, pnpm, pip, uv, Cargo, Go modules, Gradle, Maven, NuGet. Multi-GB on most dev machines. Safely re-downloaded.",
  },
  {
    id: "games",
    label: "Games",
    icon: "🎮",
    moduleId: "game-caches",
    runnerTitle: "Game Launcher Caches",
    description:
      "Game launcher caches: Steam (multi-library auto-discovery), Epic, Battle.net, EA App, GOG Galaxy, Riot, Ubisoft. Shaders + interrupted downloads + CEF web caches. Installed games are untouched.",
  },
];

export const deepCleanTabs: readonly HubTab[] = [
  {
    id: "registry",
    label: "Registry",
    icon: "🗝️",
    moduleId: "registry-cleanup",
    runnerTitle: "Registry Cleanup",
    description:
      "Find broken Uninstall entries, dead App Paths, and orphaned startup items. Each registry change is exported to a .reg backup before deletion.",
  },
  {
    id: "firewall",
    label: "Firewall",
    icon: "🔥",
    moduleId: "firewall-cleanup",
    runnerTitle: "Firewall Cleanup",
    description:
      "Find Windows Defender Firewall rules whose target executable is missing. Removal goes through Remove-NetFirewallRule, not raw registry surgery. Requires admin.",
  },
  {
    id: "view-cache",
    label: "View Cache",
    icon: "🗂️",
    moduleId: "folder-view-cache",
    runnerTitle: "Folder View Cache",
    description:
      "Reset Windows Explorer's per-folder view-state caches (Bags + BagMRU) when they grow bloated. Loses customized folder view preferences; Quick Access pins and taskbar layout are untouched.",
  },
  {
    id: "traces",
    label: "Activity Traces",
    icon: "🕵️",
    moduleId: "privacy-traces",
    runnerTitle: "Privacy Traces",
    description:
      "Wipe usage trails Windows leaves behind: recent docs, jump lists, thumbnail cache, RDP history, search history, crash dumps.",
  },
  {
    id: "cloud-sync",
    label: "Cloud Sync",
    icon: "☁️",
    moduleId: "cloud-sync-conflicts",
    runnerTitle: "Cloud Sync Conflicts",
    description:
      "Find OneDrive / Dropbox / Google Drive / Box conflict-copy files left behind when the same file was edited on multiple devices. Review each one - the conflict copy may hold edits you want to keep.",
  },
  {
    id: "profiles",
    label: "Old Profiles",
    icon: "👥",
    panel: "profiles",
    description:
      "Stale Windows user accounts - reclaim disk space by removing profiles for users who no longer log in.",
  },
  {
    id: "empty",
    label: "Empty Folders",
    icon: "📂",
    panel: "empty",
    description: "Find and recycle directories whose entire subtree contains no files.",
  },
];
