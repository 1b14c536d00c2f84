// How the Artifacts tab names, describes and groups the back-end's collectors. Pure.
import type { ArtifactInfo } from "./forensicTypes";

export interface ArtifactPillar {
  id: string;
  label: string;
  description: string;
  /** The collector categories the pillar holds; Other holds what no pillar names. */
  categories: readonly string[];
}

export const OTHER_PILLAR: ArtifactPillar = {
  id: "other",
  label: "Other",
  description: "Uncategorized artifacts.",
  categories: [],
};

/** The pillars in display order; Other is always last. */
export const ARTIFACT_PILLARS: readonly ArtifactPillar[] = [
  {
    id: "activity",
    label: "Activity & Execution",
    description:
      "What ran on this machine, and when. Prefetch, ShimCache, AmCache, jump lists, and a unified timeline.",
    categories: ["execution", "lnk"],
  },
  {
    id: "persistence",
    label: "Persistence",
    description:
      "Autorun entries - services, scheduled tasks, Run keys, IFEO, BHO, WMI subscriptions. Where attackers hide.",
    categories: ["persistence"],
  },
  {
    id: "devices",
    label: "Devices",
    description:
      "Removable storage and peripheral history. USB attach/detach events, device serials, mount points.",
    categories: ["usb-device"],
  },
  {
    id: "browser",
    label: "Browser & Web",
    description:
      "Per-profile browser inventory: extensions, history counts, login-data presence. Read-only - no decryption.",
    categories: ["browser"],
  },
  {
    id: "credentials",
    label: "Credential Stores",
    description:
      "Presence audit of credential vaults (Wi-Fi profiles, SSH keys, cloud client tokens, crypto wallets). Counts and metadata only.",
    categories: ["credentials"],
  },
  {
    id: "filesystem",
    label: "Filesystem",
    description: "Alternate Data Streams, mark-of-the-web zones, and other on-disk artifacts.",
    categories: ["filesystem", "ads"],
  },
  {
    id: "logs",
    label: "Event Logs",
    description: "Windows Event Log queries (logons, USB, service installs).",
    categories: ["event-log", "registry"],
  },
  OTHER_PILLAR,
];

const CATEGORY_ICONS: Readonly<Record<string, string>> = {
  filesystem: "📁",
  registry: "🗝️",
  "event-log": "📜",
  browser: "🌐",
  "usb-device": "🔌",
  execution: "⚡",
  persistence: "🪝",
  ads: "🧬",
  lnk: "🔗",
  credentials: "🔐",
};

const FALLBACK_ICON = "🔍";

export function categoryIcon(category: string): string {
  return Object.hasOwn(CATEGORY_ICONS, category) ? CATEGORY_ICONS[category]! : FALLBACK_ICON;
}

/** A pillar's header icon: its first category's icon. */
export function pillarIcon(pillar: ArtifactPillar): string {
  const first = pillar.categories[0];
  return first === undefined ? FALLBACK_ICON : categoryIcon(first);
}

const DESCRIPTIONS_BY_ID: Readonly<Record<string, string>> = {
  "executed-programs": "Programs that ran on this PC - Prefetch, ShimCache and AmCache combined.",
  "activity-timeline": "Unified, time-sorted view of program execution and shell activity.",
  "autoruns-inventory":
    "Every persistence entry: Run keys, services, scheduled tasks, IFEO, BHO, WMI subscriptions.",
  "usb-history":
    "Removable storage history - every USB device that's been attached, with serials and timestamps.",
  "browser-forensics":
    "Per-profile browser inventory: extensions, history counts, presence of saved logins. No decryption.",
  "credential-stores":
    "Audit of credential vaults: Wi-Fi profiles, SSH keys, cloud tokens, crypto wallets. Counts and metadata only.",
  "lnk-decoder":
    "Shortcut (.lnk) decoder - recovers the target paths, MAC addresses, and machine IDs embedded in jump lists.",
  "ads-scanner": "Alternate Data Streams and Mark-of-the-Web zones found on disk.",
  "pii-scanner": "Scans plain-text files for emails, phone numbers, SSNs and other PII patterns.",
  "media-players": "Recently-played media history across the major Windows players.",
};

const DESCRIPTIONS_BY_CATEGORY: Readonly<Record<string, string>> = {
  filesystem: "On-disk artifact extraction (read-only).",
  registry: "Registry-backed artifact reader.",
  "event-log": "Windows Event Log query (read-only).",
  browser: "Browser-profile artifact (read-only inventory).",
  "usb-device": "Removable-storage and peripheral history.",
  execution: "Program-execution evidence on this machine.",
  persistence: "Autorun / persistence-mechanism inventory.",
  ads: "Alternate Data Stream extraction.",
  lnk: "Shortcut (.lnk) parser.",
  credentials: "Credential-vault presence audit (no secrets).",
};

/** The card's text: the collector's own, else its category's. */
export function artifactDescription(artifact: ArtifactInfo): string {
  if (Object.hasOwn(DESCRIPTIONS_BY_ID, artifact.id)) return DESCRIPTIONS_BY_ID[artifact.id]!;
  if (Object.hasOwn(DESCRIPTIONS_BY_CATEGORY, artifact.category)) {
    return DESCRIPTIONS_BY_CATEGORY[artifact.category]!;
  }
  return "Read-only forensic artifact.";
}

/** "usb-history" reads "Usb History": each dash-separated piece capitalised. */
export function artifactTitle(id: string): string {
  return id
    .split("-")
    .filter((piece) => piece !== "")
    .map((piece) => piece.charAt(0).toUpperCase() + piece.slice(1))
    .join(" ");
}

export interface PillarGroup {
  pillar: ArtifactPillar;
  artifacts: ArtifactInfo[];
}

function pillarOf(category: string): ArtifactPillar {
  return ARTIFACT_PILLARS.find((p) => p.categories.includes(category)) ?? OTHER_PILLAR;
}

/**
 * The shown catalogue: the artifacts whose id or title holds the filter, under their
 * pillars in table order, each in catalogue order; pillars left empty are skipped.
 */
export function groupArtifacts(artifacts: readonly ArtifactInfo[], filter: string): PillarGroup[] {
  const needle = filter.trim().toLowerCase();
  const kept =
    needle === ""
      ? artifacts
      : artifacts.filter((a) => a.id.includes(needle) || artifactTitle(a.id).toLowerCase().includes(needle));
  const byPillar = new Map<string, ArtifactInfo[]>();
  for (const artifact of kept) {
    const id = pillarOf(artifact.category).id;
    const list = byPillar.get(id) ?? [];
    list.push(artifact);
    byPillar.set(id, list);
  }
  return ARTIFACT_PILLARS.filter((p) => byPillar.has(p.id)).map((pillar) => ({
    pillar,
    artifacts: byPillar.get(pillar.id)!,
  }));
}
