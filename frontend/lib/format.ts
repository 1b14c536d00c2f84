// Number and time texts shared by every screen.

const SECOND = 1_000;
const MINUTE = 60 * SECOND;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

const BYTE_UNITS = ["KB", "MB", "GB", "TB"] as const;

export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < BYTE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value.toFixed(value < 10 ? 2 : 1)} ${BYTE_UNITS[unit]}`;
}

/** Milliseconds since the epoch, or NaN when the value names no time. */
function toEpochMs(value: string | number | null | undefined): number {
  if (typeof value === "number") return value;
  if (typeof value === "string" && value.trim() !== "") return Date.parse(value);
  return Number.NaN;
}

/** How old something is, in whole days, 30-day months or years of 12 such months. */
export function formatAge(
  value: string | number | null | undefined,
  now: number = Date.now(),
): string {
  const time = toEpochMs(value);
  if (!Number.isFinite(time)) return "-";
  const elapsed = now - time;
  if (elapsed < DAY) return "today";
  const days = Math.floor(elapsed / DAY);
  if (days < 30) return `${days}d ago`;
  const months = Math.floor(days / 30);
  if (months < 12) return `${months}mo ago`;
  return `${Math.floor(months / 12)}y ago`;
}

export function formatTimeAgo(
  value: string | number | null | undefined,
  now: number = Date.now(),
): string {
  const time = toEpochMs(value);
  if (!Number.isFinite(time)) return "-";
  const elapsed = now - time;
  if (elapsed < 30 * SECOND) return "just now";
  if (elapsed < MINUTE) return `${Math.floor(elapsed / SECOND)}s ago`;
  if (elapsed < HOUR) return `${Math.floor(elapsed / MINUTE)}m ago`;
  if (elapsed < DAY) return `${Math.floor(elapsed / HOUR)}h ago`;
  if (elapsed < 7 * DAY) return `${Math.floor(elapsed / DAY)}d ago`;
  return new Date(time).toLocaleDateString();
}

export function formatDuration(ms: number): string {
  if (!Number.isFinite(ms) || ms < 0) return "-";
  if (ms < SECOND) return `${ms}ms`;
  if (ms < 10 * SECOND) return `${(ms / SECOND).toFixed(1)}s`;
  if (ms < MINUTE) return `${Math.round(ms / SECOND)}s`;
  if (ms < HOUR) return `${(ms / MINUTE).toFixed(1)}m`;
  return `${(ms / HOUR).toFixed(1)}h`;
}

// Fixed to one locale, so counts read the same whatever the web view's language.
const COUNT_FORMAT = new Intl.NumberFormat("en-US", { maximumFractionDigits: 0 });

/** A whole count with digit grouping: 12345 gives "12,345", -1200 gives "-1,200". */
export function formatCount(count: number): string {
  return COUNT_FORMAT.format(count);
}

/**
 * Shortens a text longer than `max` characters to exactly `max`, keeping its start
 * and its end around one "…": the end keeps the file name of a long path in view.
 */
export function shortenMiddle(text: string, max = 64): string {
  const chars = Array.from(text);
  if (chars.length <= max) return text;
  const head = Math.floor((max - 1) / 2);
  const tail = max - 1 - head;
  return `${chars.slice(0, head).join("")}…${chars.slice(chars.length - tail).join("")}`;
}
