// The schedule texts in one fixed zone with daylight saving, so local time is not UTC.
process.env.TZ = "Europe/Berlin";

import { describe, expect, it } from "vitest";
import type { PipelineSchedule } from "../bridge/types";
import {
  clampDayOfMonth,
  describeSchedule,
  formatTimeUntil,
  hourLabel,
  nextScheduledRun,
  scheduleOfKind,
  toggleWeekday,
} from "../screens/pipelines/schedule";

// Wednesday 16 December 2026, 10:30:15 local time.
const NOW = new Date(2026, 11, 16, 10, 30, 15, 500);
const local = (y: number, mo: number, d: number, h: number, mi: number) => new Date(y, mo - 1, d, h, mi, 0, 0);

describe("describeSchedule", () => {
  it.each<[string, PipelineSchedule | undefined, string | null]>([
    ["no schedule", undefined, null],
    ["off", { kind: "off" }, null],
    ["daily with two-digit time", { kind: "daily", hour: 7, minute: 5 }, "Daily 07:05"],
    ["weekly sorts Sunday before Friday", { kind: "weekly", hour: 7, minute: 5, days_of_week: [5, 0] }, "Sun, Fri 07:05"],
    ["weekly without a day", { kind: "weekly", hour: 9, minute: 0, days_of_week: [] }, "— 09:00"],
    ["weekly with a day outside the week", { kind: "weekly", hour: 9, minute: 0, days_of_week: [9, 1] }, "Mon, ?9 09:00"],
    ["monthly on day 28 at 23:59", { kind: "monthly", hour: 23, minute: 59, day_of_month: 28 }, "Day 28 of month 23:59"],
    ["cron", { kind: "cron", expression: "0 9 * * MON-FRI" }, "Cron 0 9 * * MON-FRI"],
  ])("%s", (_label, schedule, text) => {
    expect(describeSchedule(schedule)).toBe(text);
  });
});

describe("nextScheduledRun in local time", () => {
  it.each<[string, PipelineSchedule, Date | null]>([
    ["daily later today", { kind: "daily", hour: 18, minute: 0 }, local(2026, 12, 16, 18, 0)],
    ["daily earlier today goes to tomorrow", { kind: "daily", hour: 9, minute: 0 }, local(2026, 12, 17, 9, 0)],
    ["daily this very minute has passed", { kind: "daily", hour: 10, minute: 30 }, local(2026, 12, 17, 10, 30)],
    ["weekly today when still ahead", { kind: "weekly", hour: 11, minute: 0, days_of_week: [3] }, local(2026, 12, 16, 11, 0)],
    ["weekly today when past goes a week on", { kind: "weekly", hour: 8, minute: 0, days_of_week: [3] }, local(2026, 12, 23, 8, 0)],
    ["weekly the nearest chosen day", { kind: "weekly", hour: 8, minute: 0, days_of_week: [1, 5] }, local(2026, 12, 18, 8, 0)],
    ["weekly without days", { kind: "weekly", hour: 8, minute: 0, days_of_week: [] }, null],
    ["monthly this month", { kind: "monthly", hour: 6, minute: 0, day_of_month: 20 }, local(2026, 12, 20, 6, 0)],
    ["monthly past goes into the next year", { kind: "monthly", hour: 6, minute: 0, day_of_month: 1 }, local(2027, 1, 1, 6, 0)],
    ["off", { kind: "off" }, null],
    ["cron", { kind: "cron", expression: "0 9 * * *" }, null],
  ])("%s", (_label, schedule, expected) => {
    expect(nextScheduledRun(schedule, NOW)).toEqual(expected);
  });

  it("keeps the wall-clock time across the change to summer time", () => {
    // 28 March 2027 is the last Sunday of March: the clocks go from 02:00 to 03:00.
    const saturday = local(2027, 3, 27, 12, 0);
    expect([saturday.getTimezoneOffset(), local(2027, 3, 28, 9, 0).getTimezoneOffset()]).toEqual([-60, -120]);
    expect(nextScheduledRun({ kind: "daily", hour: 9, minute: 0 }, saturday)).toEqual(local(2027, 3, 28, 9, 0));
  });
});

describe("formatTimeUntil", () => {
  const SEC = 1000;
  const MIN = 60 * SEC;
  it.each<[string, number, string]>([
    ["already due", 0, "now"],
    ["in the past", -5 * SEC, "now"],
    ["45 s", 45 * SEC, "in 45s"],
    ["seconds round to a minute", 59.6 * SEC, "in 1 min"],
    ["12 minutes", 12 * MIN, "in 12 min"],
    ["90 minutes", 90 * MIN, "in 1h 30m"],
    ["120 minutes has no minutes part", 120 * MIN, "in 2h"],
    ["24 hours", 24 * 60 * MIN, "in 1 day"],
    ["36 hours rounds up to two days", 36 * 60 * MIN, "in 2 days"],
  ])("%s", (_label, ahead, text) => {
    expect(formatTimeUntil(new Date(NOW.getTime() + ahead), NOW)).toBe(text);
  });
});

describe("switching the schedule's kind", () => {
  it("carries hour and minute between the timed kinds and resets the weekdays to Monday", () => {
    const weekly: PipelineSchedule = { kind: "weekly", hour: 7, minute: 45, days_of_week: [0, 5] };
    const daily = scheduleOfKind("daily", weekly);
    expect(daily).toEqual({ kind: "daily", hour: 7, minute: 45 });
    expect(scheduleOfKind("weekly", daily)).toEqual({ kind: "weekly", hour: 7, minute: 45, days_of_week: [1] });
    expect(scheduleOfKind("monthly", daily)).toEqual({ kind: "monthly", hour: 7, minute: 45, day_of_month: 1 });
  });

  it.each<[string, PipelineSchedule, PipelineSchedule]>([
    ["off starts at 09:00", { kind: "off" }, { kind: "daily", hour: 9, minute: 0 }],
    ["cron keeps nothing of a time", { kind: "cron", expression: "5 4 * * *" }, { kind: "daily", hour: 9, minute: 0 }],
  ])("to daily from %s", (_label, from, to) => {
    expect(scheduleOfKind("daily", from)).toEqual(to);
  });

  it.each<[string, PipelineSchedule, PipelineSchedule]>([
    ["an empty expression fills the default", { kind: "cron", expression: "" }, { kind: "cron", expression: "0 9 * * *" }],
    ["from daily fills the default", { kind: "daily", hour: 3, minute: 0 }, { kind: "cron", expression: "0 9 * * *" }],
    ["a typed expression stays", { kind: "cron", expression: "*/15 * * * *" }, { kind: "cron", expression: "*/15 * * * *" }],
  ])("to cron: %s", (_label, from, to) => {
    expect(scheduleOfKind("cron", from)).toEqual(to);
  });

  it("off drops every value", () => {
    expect(scheduleOfKind("off", { kind: "monthly", hour: 1, minute: 2, day_of_month: 3 })).toEqual({ kind: "off" });
  });
});

describe("the editor's inputs", () => {
  it.each<[string, string, number]>([
    ["0 becomes 1", "0", 1],
    ["31 becomes 28", "31", 28],
    ["empty counts as 1", "", 1],
    ["a day inside stays", "15", 15],
  ])("day of month: %s", (_label, typed, day) => {
    expect(clampDayOfMonth(typed)).toBe(day);
  });

  it("toggles weekdays and keeps them ascending", () => {
    expect(toggleWeekday([1, 5], 0)).toEqual([0, 1, 5]);
    expect(toggleWeekday([0, 1, 5], 1)).toEqual([0, 5]);
  });

  it.each<[number, string]>([
    [0, "00:00 (12 AM)"],
    [7, "07:00 (7 AM)"],
    [12, "12:00 (12 PM)"],
    [23, "23:00 (11 PM)"],
  ])("hour %i reads %s", (hour, text) => {
    expect(hourLabel(hour)).toBe(text);
  });
});
