// What the command palette can reach, in the order that breaks ties between equal scores.

export type PaletteGroup = "Go to" | "Scan" | "Action";

export type PaletteOperation =
  | { kind: "page"; page: string }
  /** `name` is the module's name in the failure toast. */
  | { kind: "scan"; moduleId: string; name: string }
  | { kind: "action"; action: PaletteAction };

export type PaletteAction =
  | "refresh-modules"
  | "check-updates"
  | "open-recycle"
  | "open-data"
  | "open-audit"
  | "cancel-all";

export interface PaletteEntry {
  id: string;
  group: PaletteGroup;
  label: string;
  icon: string;
  hint?: string;
  keywords?: string;
  run: PaletteOperation;
}

type GoTo = readonly [id: string, label: string, icon: string, keywords: string | null, page: string];

const goTo: readonly GoTo[] = [
  ["nav.smart", "Smart Scan", "✨", "scan home overview", "smart"],
  ["nav.health", "Health", "💚", "health dashboard system status overview", "health"],
  ["nav.ai", "AI Insights", "🤖", "ollama llm", "ai-insights"],
  ["nav.system-junk", "System Junk", "🧹", "temp cache cleanup junk", "system-junk"],
  ["nav.junk", "Junk", "🧹", "system junk app caches browser update bluetooth temp cleanup", "junk"],
  ["nav.app-caches", "App Caches", "📦", "cleanup", "app-caches"],
  ["nav.large-files", "Large Files", "🗂️", "size disk space", "large-files"],
  ["nav.disk-space", "Disk Space", "🗄️", "treemap duplicates large files visualization size storage", "disk-space"],
  ["nav.registry", "Registry Cleanup", "🗝️", "regedit deep clean", "registry-cleanup"],
  ["nav.deep-clean", "Deep Clean", "🧼", "registry privacy traces old user profiles empty folders deep clean", "deep-clean"],
  ["nav.browsers", "Browser Cleanup", "🌐", "edge chrome firefox", "browser-cleanup"],
  ["nav.update-cache", "Update Cache", "📥", "windows update", "update-cache"],
  ["nav.privacy-traces", "Privacy Traces", "🕵️", "history mru", "privacy-traces"],
  ["nav.bluetooth", "Bluetooth Devices", "📡", "pair", "bluetooth-cleanup"],
  ["nav.uninstaller", "Uninstall Apps", "🗑️", "remove programs uninstall apps", "uninstaller"],
  ["nav.uninstall", "Uninstall", "🗑️", "uninstall apps bloatware languages remove programs", "uninstall"],
  ["nav.bloatware", "Bloatware", "🪣", "preinstalled crapware", "bloatware"],
  ["nav.startup", "Startup Manager", "🚀", "boot autorun startup", "startup"],
  ["nav.startup-hub", "Startup", "🚀", "startup boot autorun broken login items active", "startup-hub"],
  ["nav.broken-login-items", "Broken Login Items", "🗝️", "startup orphaned cleanup autorun missing", "broken-login-items"],
  ["nav.language-files", "Language Files", "🌐", "locale mui i18n cleanup", "language-files"],
  ["nav.disk-images", "Containers & VMs", "🗜️", "wsl docker hyperv", "disk-images"],
  ["nav.privacy", "Privacy", "🛡️", "telemetry privacy hardening shredder", "privacy-hub"],
  ["nav.forensics", "Forensics", "🔬", "ads pii audit forensics drift snapshot artifacts", "forensics-hub"],
  ["nav.drift", "System Drift", "📸", "snapshot baseline", "drift"],
  ["nav.browser-ext", "Browser Extensions", "🧩", "addons", "browser-ext"],
  ["nav.network", "Network", "🌐", "egress connections listening", "network-egress"],
  ["nav.maintenance", "Maintenance", "🛠️", "tools", "maintenance"],
  ["nav.tweaks", "Tweaks", "⚙️", "settings registry tweaks right click context menu", "tweaks-hub"],
  ["nav.app-updater", "App Updater", "📦", "winget scoop npm", "app-updater"],
  ["nav.treemap", "Disk Treemap", "🗺️", "size visualization map disk space", "treemap"],
  ["nav.duplicate-finder", "Duplicate Finder", "🧬", "duplicates duplicate finder copies clones disk space", "duplicate-finder"],
  ["nav.boot-time", "Boot Analyzer", "⏱️", "startup performance", "boot-time"],
  ["nav.drivers", "Drivers", "🔌", "hardware drivers updates wua audio display connectivity store cleanup", "drivers"],
  ["nav.driver-updates", "Driver Updates", "🧩", "drivers updates wua audio display connectivity", "driver-updates"],
  ["nav.old-profiles", "Old User Profiles", "👥", "users accounts profiles", "old-profiles"],
  ["nav.empty-folders", "Empty Folders", "📂", "directories cleanup", "empty-folders"],
  ["nav.shredder", "File Shredder", "🔥", "secure delete privacy overwrite", "shredder"],
  ["nav.context-menu", "Right-Click Menu", "🖱️", "shell context menu verbs explorer", "context-menu"],
  ["nav.wallpaper-vault", "Wallpaper Vault", "🖼️", "spotlight lockscreen wallpaper", "wallpaper-vault"],
  ["nav.custom", "Custom Scans", "🛠️", "modules user", "custom"],
  ["nav.pipelines", "Pipelines", "🧪", "automation chain", "pipelines"],
  ["nav.settings", "Settings", "⚙️", null, "settings"],
  ["nav.audit-log", "Audit Log", "📜", "history undo", "audit-log"],
  ["nav.recovery", "Recovery Center", "♻️", "restore backup undo", "recovery"],
];

type Scan = readonly [id: string, label: string, keywords: string, moduleId: string, name: string];

const scans: readonly Scan[] = [
  ["scan.system-junk", "Scan System Junk", "run cleanup temp", "system-junk", "System Junk"],
  ["scan.app-caches", "Scan App Caches", "run cleanup", "app-caches", "App Caches"],
  ["scan.large-files", "Scan Large Files", "run size", "large-files", "Large Files"],
  ["scan.registry", "Scan Registry Cleanup", "run", "registry-cleanup", "Registry Cleanup"],
  ["scan.browsers", "Scan Browser Cleanup", "run", "browser-cleanup", "Browser Cleanup"],
  ["scan.update-cache", "Scan Update Cache", "run", "update-cache", "Update Cache"],
  ["scan.privacy-traces", "Scan Privacy Traces", "run mru", "privacy-traces", "Privacy Traces"],
];

type Act = readonly [action: PaletteAction, label: string, icon: string, keywords: string];

const actions: readonly Act[] = [
  ["refresh-modules", "Reload modules from disk", "🔄", "manifest scan modules custom"],
  ["check-updates", "Check for app updates", "⬇️", "version github release"],
  ["open-recycle", "Open Recycle Bin", "♻️", "trash deleted"],
  ["open-data", "Open Corvantix data folder", "📁", "logs backups"],
  ["open-audit", "Open audit log file", "📜", "history"],
  ["cancel-all", "Cancel all running scans", "⏹", "stop abort"],
];

export const paletteEntries: readonly PaletteEntry[] = [
  ...goTo.map(([id, label, icon, keywords, page]): PaletteEntry => ({
    id,
    group: "Go to",
    label,
    icon,
    ...(keywords === null ? {} : { keywords }),
    run: { kind: "page", page },
  })),
  ...scans.map(([id, label, keywords, moduleId, name]): PaletteEntry => ({
    id,
    group: "Scan",
    label,
    icon: "▶",
    keywords,
    run: { kind: "scan", moduleId, name },
  })),
  ...actions.map(([action, label, icon, keywords]): PaletteEntry => ({
    id: `act.${action}`,
    group: "Action",
    label,
    icon,
    hint: "Action",
    keywords,
    run: { kind: "action", action },
  })),
];

export const MAX_PALETTE_ROWS = 50;

/** Whether the characters of `query` appear in `text` in order, matched greedily from the left. */
function isSubsequence(query: string, text: string): boolean {
  let at = 0;
  for (const ch of query) {
    const found = text.indexOf(ch, at);
    if (found < 0) return false;
    at = found + ch.length;
  }
  return true;
}

/** The query is taken as typed (not trimmed); the label decides before the keywords. */
export function scorePaletteEntry(label: string, keywords: string, query: string): number {
  if (query === "") return 1;
  const q = query.toLowerCase();
  const l = label.toLowerCase();
  if (l === q) return 1000;
  if (l.startsWith(q)) return 500;
  if (l.includes(q)) return 200;
  if (keywords.toLowerCase().includes(q)) return 100;
  if (isSubsequence(q, l)) return 50;
  return 0;
}

/** Matching entries, best first, table order among equals, at most 50. */
export function paletteRows(
  query: string,
  entries: readonly PaletteEntry[] = paletteEntries,
): PaletteEntry[] {
  return entries
    .map((entry, index) => ({ entry, index, score: scorePaletteEntry(entry.label, entry.keywords ?? "", query) }))
    .filter((row) => row.score > 0)
    .sort((a, b) => b.score - a.score || a.index - b.index)
    .slice(0, MAX_PALETTE_ROWS)
    .map((row) => row.entry);
}
