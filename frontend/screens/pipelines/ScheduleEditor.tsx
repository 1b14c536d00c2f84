import type { PipelineSchedule } from "../../bridge/types";
import {
  clampDayOfMonth,
  formatTimeUntil,
  hourLabel,
  minuteLabel,
  nextScheduledRun,
  scheduleKinds,
  scheduleOfKind,
  scheduleStartValues,
  toggleWeekday,
  weekdayChoices,
} from "./schedule";

export interface ScheduleEditorProps {
  schedule: PipelineSchedule;
  onChange: (schedule: PipelineSchedule) => void;
}

const HOURS = Array.from({ length: 24 }, (_, h) => h);
const MINUTES = Array.from({ length: 60 }, (_, m) => m);

const nextRunFormat: Intl.DateTimeFormatOptions = {
  weekday: "short",
  month: "short",
  day: "numeric",
  hour: "numeric",
  minute: "2-digit",
};

/** The schedule part of the pipeline editor: the kind, its time and days, and what saving does. */
export function ScheduleEditor({ schedule, onChange }: ScheduleEditorProps) {
  const v = scheduleStartValues(schedule);
  const timed = schedule.kind === "daily" || schedule.kind === "weekly" || schedule.kind === "monthly";
  // Same kind, one value changed, the others kept.
  const change = (patch: Partial<typeof v>) => {
    const next = { ...v, ...patch };
    if (schedule.kind === "daily") onChange({ kind: "daily", hour: next.hour, minute: next.minute });
    else if (schedule.kind === "weekly")
      onChange({ kind: "weekly", hour: next.hour, minute: next.minute, days_of_week: next.days_of_week });
    else if (schedule.kind === "monthly")
      onChange({ kind: "monthly", hour: next.hour, minute: next.minute, day_of_month: next.day_of_month });
  };
  const next = timed ? nextScheduledRun(schedule) : null;

  return (
    <div className="form-row pipeline-schedule">
      <label>Schedule</label>
      <div className="schedule-kinds" role="group" aria-label="Schedule">
        {scheduleKinds.map(({ kind, label }) => (
          <button
            key={kind}
            type="button"
            className={`btn btn-ghost${schedule.kind === kind ? " active" : ""}`}
            aria-pressed={schedule.kind === kind}
            style={schedule.kind === kind ? { borderColor: "var(--accent)", color: "var(--accent)" } : undefined}
            onClick={() => onChange(scheduleOfKind(kind, schedule))}
          >
            {label}
          </button>
        ))}
      </div>

      {schedule.kind === "off" && (
        <div className="setting-help">
          This pipeline only runs when you click <b> Run</b>. Pick a recurrence to schedule it.
        </div>
      )}

      {timed && (
        <div className="schedule-time">
          <span>at</span>
          <select
            className="input"
            aria-label="Hour"
            style={{ width: 130 }}
            value={v.hour}
            onChange={(e) => change({ hour: Number(e.target.value) })}
          >
            {HOURS.map((h) => (
              <option key={h} value={h}>
                {hourLabel(h)}
              </option>
            ))}
          </select>
          <span>:</span>
          <select
            className="input"
            aria-label="Minute"
            style={{ width: 70 }}
            value={v.minute}
            onChange={(e) => change({ minute: Number(e.target.value) })}
          >
            {MINUTES.map((m) => (
              <option key={m} value={m}>
                {minuteLabel(m)}
              </option>
            ))}
          </select>
          {next && (
            <span className="schedule-next">
              → next run <b>{next.toLocaleString(undefined, nextRunFormat)}</b>{" "}
              <span className="pipeline-muted">({formatTimeUntil(next)})</span>
            </span>
          )}
        </div>
      )}

      {schedule.kind === "weekly" && (
        <div className="schedule-weekdays" role="group" aria-label="Weekdays">
          {weekdayChoices.map(({ day, label }) => {
            const chosen = v.days_of_week.includes(day);
            return (
              <button
                key={day}
                type="button"
                className="btn btn-ghost"
                aria-pressed={chosen}
                style={{
                  minWidth: 42,
                  opacity: chosen ? 1 : 0.7,
                  ...(chosen && { borderColor: "var(--accent)", color: "var(--accent)" }),
                }}
                onClick={() => change({ days_of_week: toggleWeekday(v.days_of_week, day) })}
              >
                {label}
              </button>
            );
          })}
        </div>
      )}

      {schedule.kind === "monthly" && (
        <div className="schedule-time">
          <span>on day</span>
          <input
            className="input"
            type="number"
            aria-label="Day of month"
            min={1}
            max={28}
            style={{ width: 56, textAlign: "right" }}
            value={v.day_of_month}
            onChange={(e) => change({ day_of_month: clampDayOfMonth(e.target.value) })}
          />
          <span className="pipeline-muted">(1-28; capped to avoid Feb edge case)</span>
        </div>
      )}

      {schedule.kind === "cron" && (
        <>
          <input
            className="input"
            aria-label="Cron expression"
            style={{ fontFamily: "var(--font-mono)" }}
            placeholder="0 9 * * MON-FRI"
            value={v.expression}
            onChange={(e) => onChange({ kind: "cron", expression: e.target.value })}
          />
          <div className="setting-help">
            Standard 5-field cron (<code>min hour day-of-month month day-of-week</code>). The backend translates the
            closest recurring pattern (daily / weekly / monthly) into a Windows Task Scheduler entry. Complex cron
            expressions (<code>*/15 * * * *</code> etc.) fall back to the next firing time as a daily run.
          </div>
        </>
      )}

      {schedule.kind !== "off" && (
        <div className="setting-help">
          On save, Corvantix creates a Task Scheduler entry named
          <code style={{ marginLeft: 6 }}>Corvantix-Pipeline-&lt;id&gt;</code> that launches the app in headless mode and
          shows a Windows notification on completion.
        </div>
      )}
    </div>
  );
}
