import type { PipelineSchedule } from "../../bridge/types";

// Schedules as the editor builds them and the cards describe them. Every time here is
// the web view's local time; the back-end turns the schedule into a Task Scheduler entry.

export type ScheduleKind = PipelineSchedule["kind"];

export const scheduleKinds: readonly { kind: ScheduleKind; label: string }[] = [
  { kind: "off", label: "Off" },
  { kind: "daily", label: "Daily" },
  { kind: "weekly", label: "Weekly" },
  { kind: "monthly", label: "Monthly" },
  { kind: "cron", label: "Cron" },
];

export const weekdayChoices: readonly { day: number; label: string }[] = [
  { day: 0, label: "Sun" },
  { day: 1, label: "Mon" },
  { day: 2, label: "Tue" },
  { day: 3, label: "Wed" },
  { day: 4, label: "Thu" },
  { day: 5, label: "Fri" },
  { day: 6, label: "Sat" },
];

export const DEFAULT_CRON = "0 9 * * *";

const two = (n: number) => String(n).padStart(2, "0");
const clock = (hour: number, minute: number) => `${two(hour)}:${two(minute)}`;

/** A schedule's one-line description, or null when it never runs on its own. */
export function describeSchedule(schedule: PipelineSchedule | null | undefined): string | null {
  if (!schedule || schedule.kind === "off") return null;
  switch (schedule.kind) {
    case "daily":
      return `Daily ${clock(schedule.hour, schedule.minute)}`;
    case "weekly": {
      const days = [...(schedule.days_of_week ?? [])].sort((a, b) => a - b);
      const names = days.map((d) => weekdayChoices.find((w) => w.day === d)?.label ?? `?${d}`);
      return `${names.length > 0 ? names.join(", ") : "—"} ${clock(schedule.hour, schedule.minute)}`;
    }
    case "monthly":
      return `Day ${schedule.day_of_month} of month ${clock(schedule.hour, schedule.minute)}`;
    case "cron":
      return `Cron ${schedule.expression}`;
    default:
      return null;
  }
}

function at(base: Date, dayOffset: number, hour: number, minute: number): Date {
  return new Date(base.getFullYear(), base.getMonth(), base.getDate() + dayOffset, hour, minute, 0, 0);
}

/** The next local time the schedule fires, or null for off, cron and a week without days. */
export function nextScheduledRun(schedule: PipelineSchedule, now: Date = new Date()): Date | null {
  switch (schedule.kind) {
    case "daily": {
      const today = at(now, 0, schedule.hour, schedule.minute);
      return today > now ? today : at(now, 1, schedule.hour, schedule.minute);
    }
    case "weekly": {
      const days = schedule.days_of_week ?? [];
      if (days.length === 0) return null;
      for (let offset = 0; offset <= 14; offset++) {
        const candidate = at(now, offset, schedule.hour, schedule.minute);
        if (days.includes(candidate.getDay()) && candidate > now) return candidate;
      }
      return null;
    }
    case "monthly": {
      const mk = (monthOffset: number) =>
        new Date(now.getFullYear(), now.getMonth() + monthOffset, schedule.day_of_month, schedule.hour, schedule.minute, 0, 0);
      const thisMonth = mk(0);
      return thisMonth > now ? thisMonth : mk(1);
    }
    default:
      return null;
  }
}

/** How long until `when`: "in 45s", "in 12 min", "in 1h 30m", "in 2 days"; "now" once due. */
export function formatTimeUntil(when: Date, now: Date = new Date()): string {
  const ms = when.getTime() - now.getTime();
  if (ms <= 0) return "now";
  const s = Math.round(ms / 1000);
  if (s < 60) return `in ${s}s`;
  const m = Math.round(s / 60);
  if (m < 60) return `in ${m} min`;
  const h = Math.floor(m / 60);
  if (h < 24) {
    const rest = m - 60 * h;
    return rest !== 0 ? `in ${h}h ${rest}m` : `in ${h}h`;
  }
  const d = Math.round(h / 24);
  return `in ${d} day${d === 1 ? "" : "s"}`;
}

interface StartValues {
  hour: number;
  minute: number;
  days_of_week: number[];
  day_of_month: number;
  expression: string;
}

/** The values the editor starts from: the schedule's own, else 09:00, Monday, day 1, no expression. */
export function scheduleStartValues(schedule: PipelineSchedule): StartValues {
  const s = schedule as Partial<StartValues>;
  return {
    hour: typeof s.hour === "number" ? s.hour : 9,
    minute: typeof s.minute === "number" ? s.minute : 0,
    days_of_week: Array.isArray(s.days_of_week) ? s.days_of_week : [1],
    day_of_month: typeof s.day_of_month === "number" ? s.day_of_month : 1,
    expression: typeof s.expression === "string" ? s.expression : "",
  };
}

/**
 * The schedule of `kind` that choosing it in the editor sends: hour and minute carry
 * over between daily, weekly and monthly, weekdays and day of month stay within their
 * own kind, and an empty cron expression becomes DEFAULT_CRON.
 */
export function scheduleOfKind(kind: ScheduleKind, current: PipelineSchedule): PipelineSchedule {
  const v = scheduleStartValues(current);
  switch (kind) {
    case "off":
      return { kind: "off" };
    case "daily":
      return { kind, hour: v.hour, minute: v.minute };
    case "weekly":
      return { kind, hour: v.hour, minute: v.minute, days_of_week: v.days_of_week };
    case "monthly":
      return { kind, hour: v.hour, minute: v.minute, day_of_month: v.day_of_month };
    case "cron":
      return { kind, expression: v.expression === "" ? DEFAULT_CRON : v.expression };
  }
}

/** A weekday toggled: removed when chosen, else added with the list kept ascending. */
export function toggleWeekday(days: readonly number[], day: number): number[] {
  return days.includes(day) ? days.filter((d) => d !== day) : [...days, day].sort((a, b) => a - b);
}

/** The typed day of month held to 1..28; an empty or unreadable input counts as 1. */
export function clampDayOfMonth(typed: string): number {
  const n = typed.trim() === "" ? 1 : Math.trunc(Number(typed));
  if (!Number.isFinite(n)) return 1;
  return Math.min(28, Math.max(1, n));
}

/** "07:00 (7 AM)": an entry of the hour list. */
export function hourLabel(hour: number): string {
  const name = hour === 0 ? "12 AM" : hour === 12 ? "12 PM" : hour < 12 ? `${hour} AM` : `${hour - 12} PM`;
  return `${two(hour)}:00 (${name})`;
}

export const minuteLabel = two;
