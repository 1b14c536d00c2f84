import type { Manifest } from "../../bridge/types";

/** A typed number field's value: not a number counts as 0, a negative one is raised to 0. */
export function parseNumberField(text: string): number {
  const value = Number(text);
  if (text.trim() === "" || !Number.isFinite(value)) return 0;
  return Math.max(0, value);
}

/**
 * The list with the trimmed text appended, or why not: "empty" adds nothing,
 * "duplicate" when an entry equals it ignoring letter case.
 */
export function addIgnorePath(
  paths: readonly string[],
  text: string,
): { kind: "added"; paths: string[] } | { kind: "empty" } | { kind: "duplicate" } {
  const path = text.trim();
  if (path === "") return { kind: "empty" };
  const lower = path.toLowerCase();
  if (paths.some((p) => p.toLowerCase() === lower)) return { kind: "duplicate" };
  return { kind: "added", paths: [...paths, path] };
}

// A listed record without an engine counts as not PowerShell rather than breaking the page.
const isPowerShell = (m: Manifest) => String(m.engine ?? "").toLowerCase() === "powershell";

function nameList(modules: readonly Manifest[]): string {
  return modules
    .map((m) => m.id)
    .sort()
    .join(", ");
}

/** The PowerShell switch's help, counted and named from the built-in modules the back-end lists. */
export function powerShellHelp(modules: readonly Manifest[]): string {
  const builtins = modules.filter((m) => m.builtin);
  const ps = builtins.filter(isPowerShell);
  const others = builtins.filter((m) => !isPowerShell(m));
  const whitelist = "Returned paths are still constrained by each module's whitelist when the module declares one.";
  if (builtins.length === 0) {
    return (
      "Some built-in cleanup modules run on the PowerShell engine, so this needs to be on for the product to work " +
      "fully. Turning it off skips the PS-engine builtins and PS Custom Scans. " +
      whitelist
    );
  }
  return (
    `Corvantix ships ${ps.length} of its ${builtins.length} built-in cleanup modules` +
    (ps.length > 0 ? ` (${nameList(ps)})` : "") +
    " on the PowerShell engine, so this needs to be on for the product to work fully. " +
    `Turning it off keeps the other ${others.length} builtin modules` +
    (others.length > 0 ? ` (${nameList(others)})` : "") +
    " and any non-PS Custom Scans running, but the PS-engine builtins and PS Custom Scans will be skipped. " +
    whitelist
  );
}
