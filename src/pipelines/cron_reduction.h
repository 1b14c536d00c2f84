#pragma once
// The Task Scheduler's command line knows daily, weekly and monthly triggers with one
// start time only, so a cron schedule is reduced to one of them: exactly for a fixed
// minute and hour with every day, a list of weekdays or one day of the month, and
// otherwise daily at the local time of day of the next firing. The expression itself
// stays stored in the pipeline.
#include <string_view>

#include "core/result.h"
#include "pipelines/pipeline.h"
#include "platform/clock.h"

namespace corvantix::pipelines {

// A Daily, Weekly or Monthly schedule, or one of the texts "cron expression is empty",
// "expected 5, 6, or 7 cron fields, got N", "invalid cron expression: Invalid
// expression: Invalid cron expression." and "cron expression produced no upcoming
// firings". Five fields are minute to day of week, six add seconds in front, seven
// add a year at the end.
Result<PipelineSchedule> cron_to_schedule(std::string_view expression,
                                          const platform::Clock& clock);

}  // namespace corvantix::pipelines
