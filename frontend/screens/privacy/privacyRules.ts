// The Privacy hub's pure rules: how toggles group into sections, and the passes the
// shredder sends.

export interface PrivacyToggleState {
  id: string;
  label: string;
  description: string;
  category: string;
  hardened: boolean;
  impact: string;
}

export interface PrivacyToggleResult {
  ok: boolean;
  message: string;
}

export const PRIVACY_CATEGORY_ORDER = [
  "Telemetry",
  "Advertising",
  "Personalization",
  "Search",
  "Permissions",
  "Lock screen",
] as const;

export interface ToggleGroup {
  category: string;
  toggles: PrivacyToggleState[];
}

/**
 * Groups in the fixed category order; a category outside it comes after them all, in
 * the order of its first appearance. Toggles keep their list order inside a group.
 */
export function groupToggles(list: readonly PrivacyToggleState[]): ToggleGroup[] {
  const groups: ToggleGroup[] = [];
  for (const toggle of list) {
    let group = groups.find((g) => g.category === toggle.category);
    if (!group) {
      group = { category: toggle.category, toggles: [] };
      groups.push(group);
    }
    group.toggles.push(toggle);
  }
  const rank = (category: string) => {
    const at = (PRIVACY_CATEGORY_ORDER as readonly string[]).indexOf(category);
    return at < 0 ? 999 : at;
  };
  // Array.prototype.sort is stable, so equal ranks keep their first-appearance order.
  return groups.sort((a, b) => rank(a.category) - rank(b.category));
}

export const MIN_PASSES = 1;
export const MAX_PASSES = 7;
export const DEFAULT_PASSES = 3;

/** The passes an edit of the field gives: its whole number, 3 when it is empty. */
export function passesFromInput(text: string): number {
  if (text.trim() === "") return DEFAULT_PASSES;
  const n = Math.trunc(Number(text));
  return Number.isFinite(n) ? n : DEFAULT_PASSES;
}

/**
 * What is sent: the passes held between 1 and 7. The back-end deletes a file without
 * overwriting it at 0 passes, which would be no shredding at all.
 */
export function clampPasses(passes: number): number {
  return Math.min(MAX_PASSES, Math.max(MIN_PASSES, Math.trunc(passes)));
}

export function impactTone(impact: string): "risky" | "warn" | "muted" {
  if (impact === "high") return "risky";
  if (impact === "medium") return "warn";
  return "muted";
}
