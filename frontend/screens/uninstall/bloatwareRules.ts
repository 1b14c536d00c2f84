/** The Bloatware tab's pure rules: profiles, the selection, grouping and the texts. */

export interface BloatwareEntry {
  id: string;
  displayName: string;
  category: string;
  kind: string;
  identifier?: string;
  aggressiveness: string;
  installed: boolean;
  sizeBytes?: number;
  description: string;
}

export interface BloatwareRemoval {
  id: string;
  ok: boolean;
  message: string;
}

export type BloatwareProfileId = "conservative" | "balanced" | "aggressive";

export interface BloatwareProfile {
  id: BloatwareProfileId;
  label: string;
  description: string;
  rank: number;
}

export const BLOATWARE_PROFILES: readonly BloatwareProfile[] = [
  {
    id: "conservative",
    label: "Conservative",
    description:
      "Promotional / preinstalled apps that have no system function (Solitaire, MSN apps, OEM trial AV).",
    rank: 1,
  },
  {
    id: "balanced",
    label: "Balanced",
    description: "Adds Microsoft apps you can live without (Maps, Camera, Sticky Notes, Xbox Game Bar).",
    rank: 2,
  },
  {
    id: "aggressive",
    label: "Aggressive",
    description:
      "Includes apps whose removal can break dependent features (Xbox Identity Provider breaks Game Pass).",
    rank: 3,
  },
];

export function profileOf(id: BloatwareProfileId): BloatwareProfile {
  return BLOATWARE_PROFILES.find((p) => p.id === id) ?? BLOATWARE_PROFILES[0]!;
}

/** An entry whose aggressiveness has no rank belongs to no profile. */
export function inProfile(entry: BloatwareEntry, profile: BloatwareProfileId): boolean {
  const rank = BLOATWARE_PROFILES.find((p) => p.id === entry.aggressiveness)?.rank;
  return rank !== undefined && rank <= profileOf(profile).rank;
}

/** The selection a profile or list change starts from: the installed entries of the profile. */
export function profileSelection(list: readonly BloatwareEntry[], profile: BloatwareProfileId): Set<string> {
  return new Set(list.filter((e) => e.installed && inProfile(e, profile)).map((e) => e.id));
}

/** Selected and installed entries, in list order. */
export function removalTargets(list: readonly BloatwareEntry[], selected: ReadonlySet<string>): BloatwareEntry[] {
  return list.filter((e) => e.installed && selected.has(e.id));
}

export interface BloatwareGroup {
  category: string;
  entries: BloatwareEntry[];
}

/** Groups in the order their category first occurs; entries by display name. */
export function groupBloatware(list: readonly BloatwareEntry[]): BloatwareGroup[] {
  const groups: BloatwareGroup[] = [];
  for (const entry of list) {
    let group = groups.find((g) => g.category === entry.category);
    if (!group) {
      group = { category: entry.category, entries: [] };
      groups.push(group);
    }
    group.entries.push(entry);
  }
  for (const group of groups) group.entries.sort((a, b) => a.displayName.localeCompare(b.displayName));
  return groups;
}

export const CONFIRM_NAMES_SHOWN = 12;

export function removalConfirmTitle(count: number): string {
  return `Remove ${count} bloatware item${count === 1 ? "" : "s"}?`;
}

export function removalConfirmMessage(targets: readonly BloatwareEntry[], profile: BloatwareProfileId): string {
  const names = targets.slice(0, CONFIRM_NAMES_SHOWN).map((t) => `• ${t.displayName}`);
  let text = `Profile: ${profileOf(profile).label}\n${names.join("\n")}`;
  if (targets.length > CONFIRM_NAMES_SHOWN) text += `\n…and ${targets.length - CONFIRM_NAMES_SHOWN} more`;
  return `${text}\n\nAppx removals require elevation (you'll be prompted).`;
}

export function storeBatchStatus(store: readonly BloatwareEntry[]): string {
  const only = store.length === 1 ? store[0] : undefined;
  return only ? `Removing ${only.displayName}…` : `Removing ${store.length} Microsoft Store apps…`;
}

export function aggressivenessTone(word: string): "risky" | "warn" | "safe" {
  return word === "aggressive" ? "risky" : word === "balanced" ? "warn" : "safe";
}
