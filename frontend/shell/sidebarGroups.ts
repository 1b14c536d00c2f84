export interface NavItem {
  page: string;
  label: string;
  icon: string;
  badge?: number;
}

export interface NavGroup {
  id: string;
  label: string;
  items: NavItem[];
}

/** The navigation table, built at every drawing because two items carry counts. */
export function sidebarGroups(customCount: number, pipelinesCount: number): NavGroup[] {
  return [
    {
      id: "overview",
      label: "Overview",
      items: [
        { page: "health", label: "Health", icon: "💚" },
        { page: "smart", label: "Smart Scan", icon: "✨" },
      ],
    },
    {
      id: "cleanup",
      label: "Cleanup",
      items: [
        { page: "junk", label: "Junk", icon: "🧹" },
        { page: "deep-clean", label: "Deep Clean", icon: "🧼" },
        { page: "disk-space", label: "Disk Space", icon: "🗄️" },
      ],
    },
    {
      id: "manage",
      label: "Apps",
      items: [
        { page: "uninstall", label: "Uninstall", icon: "🗑️" },
        { page: "startup-hub", label: "Startup", icon: "🚀" },
        { page: "app-updater", label: "App Updater", icon: "📦" },
      ],
    },
    {
      id: "harden",
      label: "Harden",
      items: [
        { page: "privacy-hub", label: "Privacy", icon: "🛡️" },
        { page: "browser-ext", label: "Browser Extensions", icon: "🧩" },
        { page: "forensics-hub", label: "Forensics", icon: "🔬" },
        { page: "network-egress", label: "Network", icon: "🌐" },
      ],
    },
    {
      id: "tools",
      label: "System",
      items: [
        { page: "performance", label: "Performance", icon: "⚡" },
        { page: "drivers", label: "Drivers", icon: "🔌" },
        { page: "bluetooth-cleanup", label: "Bluetooth", icon: "📡" },
        { page: "maintenance", label: "Maintenance", icon: "🛠️" },
        { page: "tweaks-hub", label: "Tweaks", icon: "⚙️" },
        { page: "disk-images", label: "Containers & VMs", icon: "🗜️" },
      ],
    },
    {
      id: "modules",
      label: "Modules",
      items: [
        { page: "custom", label: "Custom Scans", icon: "🛠️", badge: customCount },
        { page: "pipelines", label: "Pipelines", icon: "🧪", badge: pipelinesCount },
      ],
    },
    {
      id: "app",
      label: "App",
      items: [
        { page: "settings", label: "Settings", icon: "⚙️" },
        { page: "audit-log", label: "Audit Log", icon: "📜" },
        { page: "recovery", label: "Recovery", icon: "♻️" },
      ],
    },
  ];
}

export const groupIds: readonly string[] = sidebarGroups(0, 0).map((g) => g.id);

/** The cleaning modules whose scans belong to a hub page. */
export const hubModules: Readonly<Record<string, readonly string[]>> = {
  junk: ["system-junk", "app-caches", "browser-cleanup", "update-cache", "dev-caches", "game-caches"],
  "deep-clean": [
    "registry-cleanup",
    "privacy-traces",
    "firewall-cleanup",
    "folder-view-cache",
    "cloud-sync-conflicts",
  ],
  "disk-space": ["large-files"],
};

export const APP_VERSION = "0.5.1";
