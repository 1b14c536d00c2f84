import { describe, expect, it } from "vitest";
import { formatAge, formatBytes, formatCount, formatDuration, formatTimeAgo, shortenMiddle } from "../lib/format";

const NOW = Date.parse("2026-03-15T12:00:00Z");
const SEC = 1000;
const MIN = 60 * SEC;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

describe("formatBytes", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.00 KB"],
    [1536, "1.50 KB"],
    [10_239, "10.00 KB"],
    [10_240, "10.0 KB"],
    [1_048_576, "1.00 MB"],
    [5.5 * 1024 ** 3, "5.50 GB"],
    [1024 ** 4, "1.00 TB"],
    [2048 * 1024 ** 4, "2048.0 TB"],
  ])("%d gives %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });
});

describe("formatAge", () => {
  it.each([
    ["none", null, "-"],
    ["an empty text", "", "-"],
    ["an unreadable text", "yesterday", "-"],
    ["the future", NOW + DAY, "today"],
    ["just under a day", NOW - DAY + 1, "today"],
    ["a day", NOW - DAY, "1d ago"],
    ["29 days and a bit", NOW - 29 * DAY - HOUR, "29d ago"],
    ["30 days", NOW - 30 * DAY, "1mo ago"],
    ["359 days", NOW - 359 * DAY, "11mo ago"],
    ["360 days", NOW - 360 * DAY, "1y ago"],
    ["a date-time text of 75 days ago", new Date(NOW - 75 * DAY).toISOString(), "2mo ago"],
    ["800 days", NOW - 800 * DAY, "2y ago"],
  ])("of %s", (_label, value, text) => {
    expect(formatAge(value, NOW)).toBe(text);
  });
});

describe("formatTimeAgo", () => {
  it.each([
    ["an unreadable text", "soon", "-"],
    ["nothing", undefined, "-"],
    ["the future", NOW + HOUR, "just now"],
    ["29 s ago", NOW - 29 * SEC, "just now"],
    ["30 s ago", NOW - 30 * SEC, "30s ago"],
    ["59.9 s ago", NOW - 59_900, "59s ago"],
    ["a minute ago", NOW - MIN, "1m ago"],
    ["59 min 59 s ago", NOW - HOUR + SEC, "59m ago"],
    ["an hour ago, as a date-time text", new Date(NOW - HOUR).toISOString(), "1h ago"],
    ["23.9 h ago", NOW - DAY + 6 * MIN, "23h ago"],
    ["6.9 days ago", NOW - 7 * DAY + HOUR, "6d ago"],
  ])("of %s", (_label, value, text) => {
    expect(formatTimeAgo(value, NOW)).toBe(text);
  });

  it("gives the local date text from a week on", () => {
    const then = NOW - 7 * DAY;
    expect(formatTimeAgo(then, NOW)).toBe(new Date(then).toLocaleDateString());
  });
});

describe("formatDuration", () => {
  it.each([
    [Number.NaN, "-"],
    [Number.POSITIVE_INFINITY, "-"],
    [-1, "-"],
    [0, "0ms"],
    [999, "999ms"],
    [1000, "1.0s"],
    [9_940, "9.9s"],
    [10_000, "10s"],
    [59_400, "59s"],
    [60_000, "1.0m"],
    [90_000, "1.5m"],
    [3_600_000, "1.0h"],
    [5_400_000, "1.5h"],
  ])("%d ms gives %s", (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });
});

describe("formatCount", () => {
  it.each([
    [0, "0"],
    [999, "999"],
    [1000, "1,000"],
    [1_234_567, "1,234,567"],
    [-1200, "-1,200"],
  ])("%d gives %s", (count, text) => {
    expect(formatCount(count)).toBe(text);
  });
});

describe("shortenMiddle", () => {
  const path80 = `C:\\${"a".repeat(36)}\\${"b".repeat(40)}`;
  const path81 = `${path80}x`;
  it.each([
    ["an empty text", "", 80, ""],
    ["exactly the maximum", path80, 80, path80],
    ["one over: 39, the ellipsis, the last 40", path81, 80, `${path81.slice(0, 39)}…${path81.slice(-40)}`],
    ["the default maximum of 64: 31 and 32", "x".repeat(31) + "-".repeat(40) + "y".repeat(32), undefined, `${"x".repeat(31)}…${"y".repeat(32)}`],
    ["an even maximum keeps one more at the end", "abcdefghij", 4, "a…ij"],
    ["characters beyond the basic plane count once", "📁📁📁📁📁", 4, "📁…📁📁"],
  ])("%s", (_label, text, max, expected) => {
    const out = shortenMiddle(text, max);
    expect(out).toBe(expected);
    if (text.length > (max ?? 64)) expect(Array.from(out)).toHaveLength(max ?? 64);
  });
});
