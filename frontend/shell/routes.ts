// Which screen each page id shows. A hub opened by one of its alias ids opens on that
// alias's tab; opened by its own id it gets no tab and opens on its default tab.

export type ScreenId =
  | "SmartScanPage"
  | "JunkPage"
  | "DeepCleanPage"
  | "DiskSpacePage"
  | "ModuleRunner"
  | "UninstallPage"
  | "StartupPage"
  | "PrivacyPage"
  | "ForensicsPage"
  | "TweaksPage"
  | "DriversPage"
  | "HealthPage"
  | "MaintenancePage"
  | "AppUpdaterPage"
  | "BootTimePage"
  | "ContainersPage"
  | "WallpaperVaultPage"
  | "PerformancePage"
  | "BrowserExtensionsPage"
  | "NetworkPage"
  | "AiInsightsPage"
  | "AuditLogPage"
  | "RecoveryPage"
  | "CustomScansPage"
  | "PipelinesPage"
  | "SettingsPage";

export interface RouteRow {
  screen: ScreenId;
  /** The screen's name as a person reads it. */
  title: string;
  /** Page ids with the tab each opens; null means the hub's default tab. */
  pages: ReadonlyArray<readonly [pageId: string, tab: string | null]>;
  /** The hub's default tab, for hubs. */
  defaultTab?: string;
}

export const routes: readonly RouteRow[] = [
  { screen: "SmartScanPage", title: "Smart Scan", pages: [["smart", null]] },
  {
    screen: "JunkPage",
    title: "Junk",
    defaultTab: "system",
    pages: [
      ["junk", null],
      ["system-junk", "system"],
      ["app-caches", "app"],
      ["browser-cleanup", "browser"],
      ["update-cache", "update"],
    ],
  },
  {
    screen: "DeepCleanPage",
    title: "Deep Clean",
    defaultTab: "registry",
    pages: [
      ["deep-clean", null],
      ["registry-cleanup", "registry"],
      ["privacy-traces", "traces"],
      ["old-profiles", "profiles"],
      ["empty-folders", "empty"],
    ],
  },
  {
    screen: "DiskSpacePage",
    title: "Disk Space",
    defaultTab: "large",
    pages: [
      ["disk-space", null],
      ["large-files", "large"],
      ["duplicate-finder", "duplicates"],
      ["treemap", "treemap"],
    ],
  },
  { screen: "ModuleRunner", title: "Bluetooth Devices", pages: [["bluetooth-cleanup", null]] },
  {
    screen: "UninstallPage",
    title: "Uninstall",
    defaultTab: "apps",
    pages: [
      ["uninstall", null],
      ["uninstaller", "apps"],
      ["bloatware", "bloatware"],
      ["language-files", "languages"],
    ],
  },
  {
    screen: "StartupPage",
    title: "Startup",
    defaultTab: "active",
    pages: [
      ["startup-hub", null],
      ["startup", "active"],
      ["broken-login-items", "broken"],
    ],
  },
  {
    screen: "PrivacyPage",
    title: "Privacy",
    defaultTab: "settings",
    pages: [
      ["privacy-hub", null],
      ["privacy", "settings"],
      ["shredder", "shredder"],
    ],
  },
  {
    screen: "ForensicsPage",
    title: "Forensics",
    defaultTab: "artifacts",
    pages: [
      ["forensics-hub", null],
      ["forensics", "artifacts"],
      ["drift", "drift"],
    ],
  },
  {
    screen: "TweaksPage",
    title: "Tweaks",
    defaultTab: "security",
    pages: [
      ["tweaks-hub", null],
      ["tweaks", "security"],
      ["context-menu", "right-click"],
    ],
  },
  {
    screen: "DriversPage",
    title: "Drivers",
    defaultTab: "updates",
    pages: [
      ["drivers", null],
      ["driver-updates", "updates"],
    ],
  },
  { screen: "HealthPage", title: "Health", pages: [["health", null]] },
  { screen: "MaintenancePage", title: "Maintenance", pages: [["maintenance", null]] },
  { screen: "AppUpdaterPage", title: "App Updater", pages: [["app-updater", null]] },
  { screen: "BootTimePage", title: "Boot Time", pages: [["boot-time", null]] },
  { screen: "ContainersPage", title: "Containers & VMs", pages: [["disk-images", null]] },
  { screen: "WallpaperVaultPage", title: "Wallpaper Vault", pages: [["wallpaper-vault", null]] },
  { screen: "PerformancePage", title: "Performance", pages: [["performance", null]] },
  { screen: "BrowserExtensionsPage", title: "Browser Extensions", pages: [["browser-ext", null]] },
  { screen: "NetworkPage", title: "Network", pages: [["network-egress", null]] },
  { screen: "AiInsightsPage", title: "AI Insights", pages: [["ai-insights", null]] },
  { screen: "AuditLogPage", title: "Audit Log", pages: [["audit-log", null]] },
  { screen: "RecoveryPage", title: "Recovery", pages: [["recovery", null]] },
  { screen: "CustomScansPage", title: "Custom Scans", pages: [["custom", null]] },
  { screen: "PipelinesPage", title: "Pipelines", pages: [["pipelines", null]] },
  { screen: "SettingsPage", title: "Settings", pages: [["settings", null]] },
];

/**
 * The shell's one page setter. `tab` opens a hub on that tab (the hub's initial tab,
 * in place of the tab an alias page names); without it a page opens as its id says.
 */
export type PageSetter = (page: string, tab?: string | null) => void;

export interface ResolvedRoute {
  row: RouteRow;
  /** The tab an alias page names; null when the hub opens on its default tab. */
  tab: string | null;
}

const byPage = new Map<string, ResolvedRoute>();
for (const row of routes) {
  for (const [pageId, tab] of row.pages) byPage.set(pageId, { row, tab });
}

/** The screen a page id shows, or null for an id outside the table. */
export function resolveRoute(page: string): ResolvedRoute | null {
  return byPage.get(page) ?? null;
}

export const allPageIds: readonly string[] = routes.flatMap((r) => r.pages.map(([id]) => id));

/** The module runner's page: its module, title and subtitle. */
export const bluetoothRunner = {
  moduleId: "bluetooth-cleanup",
  title: "Bluetooth Devices",
  subtitle:
    "Force-remove paired Bluetooth devices that Windows Settings refuses to unpair. Removal goes through pnputil and may prompt for elevation.",
} as const;
