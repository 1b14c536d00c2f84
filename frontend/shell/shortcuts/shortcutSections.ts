// The page's keyboard shortcuts as the cheat sheet lists them; the rows with a page are
// the Ctrl+digit hotkeys, in order.

export interface ShortcutRow {
  keys: readonly string[];
  label: string;
  page?: string;
}

export interface ShortcutSection {
  title: string;
  rows: readonly ShortcutRow[];
}

const ctrl = (key: string) => ["Ctrl", key] as const;

export const shortcutSections: readonly ShortcutSection[] = [
  {
    title: "Navigation",
    rows: [
      { keys: ctrl("K"), label: "Open command palette" },
      { keys: ctrl("/"), label: "Show this cheat sheet" },
      { keys: ["?"], label: "Show this cheat sheet (when not typing)" },
      { keys: ["Esc"], label: "Close modals · blur the focused input" },
      { keys: ["/"], label: "Focus the filter input" },
    ],
  },
  {
    title: "Pages",
    rows: [
      { keys: ctrl("1"), label: "Smart Scan", page: "smart" },
      { keys: ctrl("2"), label: "Health", page: "health" },
      { keys: ctrl("3"), label: "AI Insights", page: "ai-insights" },
      { keys: ctrl("4"), label: "Uninstaller", page: "uninstaller" },
      { keys: ctrl("5"), label: "Bloatware", page: "bloatware" },
      { keys: ctrl("6"), label: "Privacy", page: "privacy" },
      { keys: ctrl("7"), label: "Drift", page: "drift" },
      { keys: ctrl("8"), label: "Maintenance", page: "maintenance" },
      { keys: ctrl("9"), label: "Settings", page: "settings" },
    ],
  },
  { title: "Scanning", rows: [{ keys: ctrl("Enter"), label: "Run / rescan the current module" }] },
  {
    title: "Lists",
    rows: [
      { keys: ["↑", "↓"], label: "Move highlight" },
      { keys: ["Enter"], label: "Activate highlighted row" },
      { keys: ["Space"], label: "Toggle selection of focused row" },
    ],
  },
];

/** Ctrl with digit n opens the page of the n-th entry. */
export const pageHotkeys: readonly { label: string; page: string }[] = shortcutSections
  .flatMap((section) => section.rows)
  .flatMap((row) => (row.page ? [{ label: row.label, page: row.page }] : []));

/** Whether the key press goes into something the user types in. */
export function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return (
    target instanceof HTMLInputElement ||
    target instanceof HTMLTextAreaElement ||
    target.isContentEditable
  );
}

/** The field that "/" focuses: the page's first text input or input of a filter row. */
export function findFilterField(root: ParentNode = document): HTMLInputElement | null {
  return root.querySelector<HTMLInputElement>("input.text-input, .filter-row input");
}
