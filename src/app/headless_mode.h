#pragma once
// The run of one stored pipeline without a window (how scheduled runs start).
#include <string>
#include <string_view>

#include "commands/dispatch.h"
#include "platform/clock.h"

namespace corvantix::app {

// The first log line of a run: "[headless] ", the local time as "%Y-%m-%d %H:%M:%S",
// " starting run for pipeline '", the id and "'".
std::string headless_start_line(const platform::LocalTime& now, std::string_view pipeline_id);

// The headless mode's command handler: it takes no call, so the bridge rejects each
// one as an unknown command; no command of the application exists in this mode.
bool refuse_command(commands::CommandInvocation& invocation);

// Sets the process up for the run and returns the run's exit code (0 done, 130
// cancelled, 1 refused, 2 crashed, 64 pipeline missing) or 101 when the start crashes.
int headless_main(const std::string& pipeline_id);

}  // namespace corvantix::app
