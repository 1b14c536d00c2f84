// The texts of a forensic record's cells and field values. Pure.
import type { FieldValue } from "./forensicTypes";

/** A record's time in the web view's locale; a text that is no date is shown as received. */
export function whenText(timelineTs: string | null | undefined): string {
  if (timelineTs === null || timelineTs === undefined) return "-";
  const time = Date.parse(timelineTs);
  return Number.isNaN(time) ? timelineTs : new Date(time).toLocaleString();
}

/** A field's value as shown: texts unchanged, integers grouped, booleans as words. */
export function fieldValueText(value: FieldValue): string {
  switch (value.type) {
    case "string":
    case "path":
    case "hash":
    case "url":
    case "timestamp":
      return String(value.value);
    case "integer": {
      const n = Number(value.value);
      return Number.isFinite(n) ? n.toLocaleString() : String(value.value);
    }
    case "boolean":
      return value.value ? "true" : "false";
    default:
      return "";
  }
}

/** "1 warning", "2 warnings"; likewise for sources. */
export function countText(count: number, one: string, many: string): string {
  return `${count} ${count === 1 ? one : many}`;
}
