// What the App Updater screen derives from the list of outdated packages: the source
// and bump tables, the two keys of a package, the grouped and sorted display, the
// counts and their plural texts, and the per-task output with its cap.

export type PackageSource = "winget" | "scoop" | "npm";
export type BumpKind = "major" | "minor" | "patch" | "other";

export interface UpgradablePackage {
  name: string;
  id: string;
  currentVersion: string;
  availableVersion: string;
  source: PackageSource | string;
  catalogSource?: string | null;
  bumpKind?: BumpKind | string;
}

export interface SourceInfo {
  source: PackageSource;
  icon: string;
  label: string;
}

/** The sources in their fixed order, the back-end's order too. */
export const packageSources: readonly SourceInfo[] = [
  { source: "winget", icon: "📦", label: "winget" },
  { source: "scoop", icon: "🥣", label: "Scoop" },
  { source: "npm", icon: "📕", label: "npm (global)" },
];

export interface BumpInfo {
  kind: BumpKind;
  label: string;
  className: string;
  rank: number;
}

/** In rank order. */
export const bumpKinds: readonly BumpInfo[] = [
  { kind: "major", label: "Major version", className: "bump-major", rank: 0 },
  { kind: "minor", label: "Minor version", className: "bump-minor", rank: 1 },
  { kind: "patch", label: "Patch / build", className: "bump-patch", rank: 2 },
  { kind: "other", label: "Other", className: "bump-other", rank: 3 },
];

/** A missing or unknown kind counts as "other". */
export function bumpOf(pkg: UpgradablePackage): BumpInfo {
  return bumpKinds.find((b) => b.kind === pkg.bumpKind) ?? bumpKinds[3]!;
}

export function sourceInfo(source: string): SourceInfo {
  return packageSources.find((s) => s.source === source) ?? { source: source as PackageSource, icon: "📦", label: source };
}

/** Identifies a row and its selection. */
export function packageKey(pkg: UpgradablePackage): string {
  return `${pkg.source}::${pkg.id}`;
}

/** The id the back-end gives the package's upgrade run: the bare id for winget. */
export function upgradeTaskId(pkg: UpgradablePackage): string {
  return pkg.source === "winget" ? pkg.id : `${pkg.source}::${pkg.id}`;
}

export interface PackageGroup {
  source: SourceInfo;
  packages: UpgradablePackage[];
}

const nameCollator = new Intl.Collator();

/** The packages of the list whose source is active, in list order. */
export function visiblePackages(list: readonly UpgradablePackage[], active: ReadonlySet<string>): UpgradablePackage[] {
  return list.filter((p) => active.has(p.source));
}

/**
 * One group per source, in the order in which its source first occurs among the
 * visible packages; inside a group by bump rank, then by name in the locale's order.
 */
export function groupPackages(visible: readonly UpgradablePackage[]): PackageGroup[] {
  const groups = new Map<string, UpgradablePackage[]>();
  for (const pkg of visible) {
    const group = groups.get(pkg.source);
    if (group) group.push(pkg);
    else groups.set(pkg.source, [pkg]);
  }
  return [...groups].map(([source, packages]) => ({
    source: sourceInfo(source),
    packages: [...packages].sort((a, b) => bumpOf(a).rank - bumpOf(b).rank || nameCollator.compare(a.name, b.name)),
  }));
}

/** The number on "Update Selected": selected keys that belong to visible packages. */
export function selectedVisibleCount(visible: readonly UpgradablePackage[], selection: ReadonlySet<string>): number {
  return visible.filter((p) => selection.has(packageKey(p))).length;
}

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? "" : "s"}`;

/** "1 update", "3 updates". */
export function totalText(count: number): string {
  return plural(count, "update");
}

/** The statistics pill's tooltip: "2 major version updates". */
export function bumpTooltip(count: number, bump: BumpInfo): string {
  return `${count} ${bump.label.toLowerCase()} ${count === 1 ? "update" : "updates"}`;
}

/** Counts per bump kind in rank order, only those above 0. */
export function bumpCounts(list: readonly UpgradablePackage[]): Array<{ bump: BumpInfo; count: number }> {
  return bumpKinds
    .map((bump) => ({ bump, count: list.filter((p) => bumpOf(p).kind === bump.kind).length }))
    .filter((entry) => entry.count > 0);
}

export interface OutputLine {
  line: string;
  stream: string;
}

/** Earlier lines kept per upgrade before a new one is added: at most 301 in all. */
export const KEPT_EARLIER_LINES = 300;

export function appendLine(lines: readonly OutputLine[] | undefined, next: OutputLine): OutputLine[] {
  return [...(lines ?? []).slice(-KEPT_EARLIER_LINES), next];
}
