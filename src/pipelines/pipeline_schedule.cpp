/*
 * Turns pipeline schedules into schtasks.exe argument lists and interprets what that program
 * answers. To create a task, a cron schedule is first reduced and sent through the same function
 * again; then the ranges are checked and the trigger arguments are appended to the task's name and
 * action. Creating, deleting and querying keep no shared state and meet only in the task name
 * built from the pipeline id.
 */
#include "pipelines/pipeline_schedule.h"

#include <cstdio>

#include "core/text.h"
#include "pipelines/cron_reduction.h"

namespace corvantix::pipelines {

namespace {

std::string start_time(std::uint8_t hour, std::uint8_t minute) {
  // Eight bytes hold even the widest pair of 8-bit values, "255:255" plus the terminator; checked
  // times need six. Hour 7 and minute 5 give "07:05".
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02u:%02u", static_cast<unsigned>(hour),
                static_cast<unsigned>(minute));
  return buf;
}

// Both values are unsigned, so only the upper bounds need a test. The hour is tested first, so
// 24:60 is reported as a bad hour.
Status check_time(std::uint8_t hour, std::uint8_t minute) {
  if (hour > 23) return make_error("hour " + std::to_string(hour) + " out of range 0..=23");
  if (minute > 59) {
    return make_error("minute " + std::to_string(minute) + " out of range 0..=59");
  }
  return Status::success();
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out.push_back(',');
    out += p;
  }
  return out;
}

// The trigger arguments of a daily, weekly or monthly schedule, or its range refusal.
Result<std::vector<std::string>> trigger_args(const PipelineSchedule& schedule) {
  if (const auto* d = std::get_if<PipelineSchedule::Daily>(&schedule.value)) {
    if (Status s = check_time(d->hour, d->minute); !s) return make_error(s.error());
    return std::vector<std::string>{"/SC", "DAILY", "/ST", start_time(d->hour, d->minute)};
  }
  if (const auto* w = std::get_if<PipelineSchedule::Weekly>(&schedule.value)) {
    if (Status s = check_time(w->hour, w->minute); !s) return make_error(s.error());
    // An empty list would otherwise leave "/D" with an empty value.
    if (w->days_of_week.empty()) return make_error("weekly schedule needs at least one day");
    return std::vector<std::string>{"/SC", "WEEKLY",
                                    "/D",  joined(weekday_codes(w->days_of_week)),
                                    "/ST", start_time(w->hour, w->minute)};
  }
  // std::get throws when the value is off or cron, so the caller must have dealt with both before
  // it asks for trigger arguments.
  const auto& m = std::get<PipelineSchedule::Monthly>(schedule.value);
  if (Status s = check_time(m.hour, m.minute); !s) return make_error(s.error());
  if (m.day_of_month < 1 || m.day_of_month > 28) {
    return make_error("monthly day " + std::to_string(m.day_of_month) +
                      " out of range 1..=28 (Feb's 28-day cap)");
  }
  return std::vector<std::string>{
      "/SC", "MONTHLY", "/D", std::to_string(m.day_of_month), "/ST", start_time(m.hour, m.minute)};
}

std::string trimmed_text(const std::string& bytes) {
  return std::string(trim_unicode(utf8_lossy(bytes)));
}

}  // namespace

std::string pipeline_task_name(std::string_view pipeline_id) {
  return "Corvantix-Pipeline-" + std::string(pipeline_id);
}

std::vector<std::string> weekday_codes(const std::vector<std::uint8_t>& days) {
  static constexpr const char* kCodes[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
  std::vector<std::string> out;
  out.reserve(days.size());
  // The test keeps the index inside the seven-entry table: 6 gives "SAT", while 7 would read past
  // its end.
  for (std::uint8_t d : days) out.emplace_back(d <= 6 ? kCodes[d] : "MON");
  return out;
}

Status schedule_pipeline_task(const platform::TaskScheduler& scheduler,
                              const platform::Clock& clock, std::string_view pipeline_id,
                              const PipelineSchedule& schedule) {
  if (schedule.is_off()) return Status::success();
  // The program is resolved before a cron text is looked at, so when both fail, this error is the
  // one reported.
  Result<std::string> exe = scheduler.task_program();
  if (!exe) return make_error("could not resolve current_exe: " + exe.error());
  if (const auto* cron = std::get_if<PipelineSchedule::Cron>(&schedule.value)) {
    Result<PipelineSchedule> reduced = cron_to_schedule(cron->expression, clock);
    if (!reduced) return make_error(reduced.error());
    // The reduced schedule passes through the whole function, so its ranges are checked like those
    // of a schedule given directly.
    return schedule_pipeline_task(scheduler, clock, pipeline_id, *reduced);
  }
  Result<std::vector<std::string>> trigger = trigger_args(schedule);
  if (!trigger) return make_error(trigger.error());

  // "/F" replaces an existing task without a prompt, which nobody could answer here. The quotes
  // around the program keep a path with spaces in one piece; the id follows unquoted and must hold
  // no blanks.
  std::vector<std::string> args = {
      "/Create", "/F",
      "/TN",     pipeline_task_name(pipeline_id),
      "/TR",     "\"" + *exe + "\" --run-pipeline " + std::string(pipeline_id)};
  args.insert(args.end(), trigger->begin(), trigger->end());
  Result<platform::ProcessOutput> run = scheduler.run_schtasks(args);
  // A program that could not be started is told apart from one that ran and returned a nonzero
  // code.
  if (!run) return make_error("spawn schtasks.exe: " + run.error());
  if (run->exit_code == 0) return Status::success();
  return make_error("schtasks.exe failed (status Some(" + std::to_string(run->exit_code) +
                    ")): " + trimmed_text(run->out) + " " + trimmed_text(run->err));
}

Status unschedule_pipeline_task(const platform::TaskScheduler& scheduler,
                                std::string_view pipeline_id) {
  Result<platform::ProcessOutput> run =
      scheduler.run_schtasks({"/Delete", "/F", "/TN", pipeline_task_name(pipeline_id)});
  if (!run) return make_error("spawn schtasks.exe: " + run.error());
  if (run->exit_code == 0) return Status::success();
  // The exit code alone does not single out a missing task, so the error text decides. The first
  // phrase is sought in lower case, the second as written; other text is returned as an error.
  const std::string err = utf8_lossy(run->err);
  if (ascii_lower(err).find("cannot find") != std::string::npos ||
      err.find("does not exist") != std::string::npos) {
    return Status::success();
  }
  return make_error("schtasks.exe failed: " + trimmed_text(run->out) + " " + trimmed_text(err));
}

std::optional<std::string> next_pipeline_run_time(const platform::TaskScheduler& scheduler,
                                                  std::string_view pipeline_id) {
  // "/NH" drops the heading, so the first line is already a data row with the next run time in its
  // second column.
  Result<platform::ProcessOutput> run = scheduler.run_schtasks(
      {"/Query", "/TN", pipeline_task_name(pipeline_id), "/FO", "CSV", "/NH"});
  if (!run || run->exit_code != 0) return std::nullopt;
  const std::string out = utf8_lossy(run->out);
  if (out.empty()) return std::nullopt;
  // Without a line feed, find gives npos and substr keeps the whole text.
  std::string line = out.substr(0, out.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // The pieces keep their quotes, which are stripped below. A row such as
  // "\Corvantix-Pipeline-a","N/A","Ready" yields N/A as piece 1, and so no time.
  const std::vector<std::string> pieces = split_collect(line, ',');
  if (pieces.size() < 2) return std::nullopt;
  std::string_view column = pieces[1];
  while (!column.empty() && column.front() == '"') column.remove_prefix(1);
  while (!column.empty() && column.back() == '"') column.remove_suffix(1);
  std::string value = trim_unicode(column);
  if (value.empty() || value == "N/A") return std::nullopt;
  return value;
}

}  // namespace corvantix::pipelines
