#pragma once
// One Task Scheduler task per scheduled pipeline, "Corvantix-Pipeline-<id>" in the root
// folder, whose action starts this executable with "--run-pipeline <id>". Created,
// replaced, deleted and queried through schtasks.exe (the Task Scheduler port).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "pipelines/pipeline.h"
#include "platform/clock.h"
#include "platform/task_scheduler.h"

namespace corvantix::pipelines {

std::string pipeline_task_name(std::string_view pipeline_id);

// "SUN" .. "SAT" for 0 .. 6, "MON" for anything above; one per day, order and
// duplicates kept.
std::vector<std::string> weekday_codes(const std::vector<std::uint8_t>& days);

// Off succeeds at once. Otherwise the ranges are checked (hour, minute, then the day
// list or day of month; a cron text is reduced first) before anything runs, and the
// task is created or replaced. Errors: "could not resolve current_exe: ...", the range
// texts, the cron texts, "spawn schtasks.exe: ..." and "schtasks.exe failed (status
// Some(N)): <out> <err>".
Status schedule_pipeline_task(const platform::TaskScheduler& scheduler,
                              const platform::Clock& clock, std::string_view pipeline_id,
                              const PipelineSchedule& schedule);

// Deletes the task; a task that is not there counts as deleted.
Status unschedule_pipeline_task(const platform::TaskScheduler& scheduler,
                                std::string_view pipeline_id);

// The next run time as the Task Scheduler prints it (the machine's own format), or none
// when the task is missing, has no next run ("N/A") or cannot be queried.
std::optional<std::string> next_pipeline_run_time(const platform::TaskScheduler& scheduler,
                                                  std::string_view pipeline_id);

}  // namespace corvantix::pipelines
