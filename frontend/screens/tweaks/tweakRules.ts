// The Tweaks hub's pure rules: tabs, grouping, the bulk change's toast and summary, the
// explainer's prompt, and the context-menu filter.

export interface TweakState {
  id: string;
  label: string;
  description: string;
  category: string;
  tweaked: boolean;
  impact: string;
  requiresAdmin: boolean;
}

export interface TweakResult {
  ok: boolean;
  message: string;
}

export interface TweakFailure {
  id: string;
  label: string;
  message: string;
}

export interface TweakBatchSummary {
  verb: "Applied" | "Reverted";
  succeeded: number;
  failures: TweakFailure[];
}

export interface ContextMenuEntry {
  id: string;
  displayName: string;
  keyPath: string;
  scope: string;
  provider: string;
  disabled: boolean;
}

export interface TweakTab {
  id: string;
  label: string;
  icon: string;
  subtitle: string;
  /** Empty for the right-click tab, which lists context-menu entries instead. */
  categories: readonly string[];
}

export const TWEAK_TABS: readonly TweakTab[] = [
  {
    id: "security",
    label: "Security",
    icon: "🔒",
    subtitle:
      "Hardening tweaks: SMBv1, NTLMv2, AutoRun, Defender PUA, Remote Assistance, hide last sign-in. HKLM tweaks require admin.",
    categories: ["Security"],
  },
  {
    id: "performance",
    label: "Performance",
    icon: "⚡",
    subtitle: "Visual effects, startup delay, Game Bar, transparency and Edge prefetch. Trade eye-candy for responsiveness.",
    categories: ["Performance"],
  },
  {
    id: "network",
    label: "Network",
    icon: "🌐",
    subtitle: "Name-resolution and discovery hardening. LLMNR / NetBIOS broadcast surface reduction.",
    categories: ["Network"],
  },
  {
    id: "explorer",
    label: "Explorer",
    icon: "📂",
    subtitle: "File Explorer behavior: extensions, hidden files, long paths, Quick Access. Most apply instantly.",
    categories: ["Explorer"],
  },
  {
    id: "ui",
    label: "UI",
    icon: "🎨",
    subtitle: "Start menu, taskbar, classic right-click, lock screen and other shell appearance toggles.",
    categories: ["UI"],
  },
  {
    id: "system",
    label: "System",
    icon: "⚙️",
    subtitle:
      "Windows Update, Power, Services. Things that change how Windows itself runs - takes effect after sign-out, service restart or reboot.",
    categories: ["System"],
  },
  {
    id: "right-click",
    label: "Right-Click Menu",
    icon: "🖱️",
    subtitle:
      "Disable noisy shell context-menu entries from third-party installers. Disabled entries are renamed (not deleted) - re-enable any time.",
    categories: [],
  },
];

export const TWEAK_CATEGORY_ORDER = ["Security", "Performance", "Network", "Explorer", "Start menu", "UI", "System"] as const;

export interface TweakGroup {
  category: string;
  tweaks: TweakState[];
}

/**
 * The tweaks of the given categories (all when none are given), grouped by category in
 * the fixed order; a category outside it sorts before them all, in first-appearance order.
 */
export function groupTweaks(list: readonly TweakState[], categoryFilter: readonly string[] = []): TweakGroup[] {
  const kept = categoryFilter.length === 0 ? list : list.filter((t) => categoryFilter.includes(t.category));
  const groups: TweakGroup[] = [];
  for (const tweak of kept) {
    let group = groups.find((g) => g.category === tweak.category);
    if (!group) {
      group = { category: tweak.category, tweaks: [] };
      groups.push(group);
    }
    group.tweaks.push(tweak);
  }
  const rank = (category: string) => (TWEAK_CATEGORY_ORDER as readonly string[]).indexOf(category);
  return groups.sort((a, b) => rank(a.category) - rank(b.category));
}

function firstLabels(failures: readonly TweakFailure[]): string {
  const shown = failures.slice(0, 3).map((f) => f.label).join(", ");
  return failures.length > 3 ? `${shown}, +${failures.length - 3} more` : shown;
}

/** The toast after a bulk change: its text and whether it reports an error. */
export function bulkToast(summary: TweakBatchSummary): { text: string; error: boolean } {
  const { verb, succeeded: n, failures } = summary;
  const f = failures.length;
  if (f === 0 && n > 0) return { text: `${verb} ${n} tweak${n === 1 ? "" : "s"}`, error: false };
  if (f === 0) return { text: "No tweaks needed changes", error: false };
  if (n === 0) return { text: `${verb} 0 of ${f}. Failed: ${firstLabels(failures)}`, error: true };
  return { text: `${verb} ${n}, ${f} failed (${firstLabels(failures)})`, error: true };
}

/** The summary box's class, or null when the batch changed nothing and failed nothing. */
export function summaryClass(summary: TweakBatchSummary): string | null {
  const f = summary.failures.length;
  if (summary.succeeded === 0 && f === 0) return null;
  if (f === 0) return "tweaks-batch-summary ok";
  if (summary.succeeded === 0) return "tweaks-batch-summary fail";
  return "tweaks-batch-summary mixed";
}

export function buildTweakExplainPrompt(tweak: TweakState): string {
  return [
    `A Windows tweak called "${tweak.label}" is about to be ${tweak.tweaked ? "REVERTED" : "APPLIED"}.`,
    "",
    "Tweak metadata:",
    `- ID: ${tweak.id}`,
    `- Category: ${tweak.category}`,
    `- Impact rating: ${tweak.impact}`,
    `- Requires admin: ${tweak.requiresAdmin ? "yes" : "no"}`,
    `- Description (from app): ${tweak.description}`,
    "",
    "Please answer in this exact markdown structure, no preamble:",
    "",
    "### What it changes",
    "1-2 sentences in plain English. Mention the Windows subsystem affected (Explorer shell, networking, telemetry, power, etc.).",
    "",
    "### Why someone enables it",
    "2-3 short bullets of concrete benefits.",
    "",
    "### Risks & side effects",
    "2-3 short bullets. Be honest - if the change is benign say so.",
    "",
    "### How to revert manually",
    'One sentence pointing the user at the relevant Windows UI (Settings path, Control Panel applet, or "Corvantix has a one-click revert button").',
    "",
    'If any of the above is unknown given just the metadata, write "Not certain from metadata alone." in that section.',
  ].join("\n");
}

export const TWEAK_EXPLAIN_SYSTEM = [
  "You are a Windows systems-administration expert advising a power user.",
  "Be concise, factual, and never speculative. Use markdown.",
  "If you do not know, say so plainly. Never invent registry paths or commands.",
].join("\n");

export interface ContextMenuGroup {
  scope: string;
  entries: ContextMenuEntry[];
}

/** Entries whose name, scope or provider holds the filter (lower-cased, not trimmed), by scope. */
export function filterContextMenu(list: readonly ContextMenuEntry[], filter: string): ContextMenuGroup[] {
  const needle = filter.toLowerCase();
  const groups: ContextMenuGroup[] = [];
  for (const entry of list) {
    const hit = [entry.displayName, entry.scope, entry.provider].some((t) => t.toLowerCase().includes(needle));
    if (!hit) continue;
    let group = groups.find((g) => g.scope === entry.scope);
    if (!group) {
      group = { scope: entry.scope, entries: [] };
      groups.push(group);
    }
    group.entries.push(entry);
  }
  return groups;
}
