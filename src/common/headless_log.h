#pragma once
// "headless.log" in the data folder: the plain-text log of runs without a window.
#include <string>
#include <string_view>

#include "platform/context.h"

namespace corvantix {

// Data folder joined with "headless.log", resolved anew on each call; "." stands in
// for the local application-data folder when it cannot be resolved
// (".\Corvantix\headless.log"). Nothing is created.
std::string log_file_path(const platform::Context& ctx);

// "YYYY-MM-DD HH:MM:SS.mmm" (milliseconds cut, not rounded; no zone).
std::string format_log_time(const platform::LocalTime& t);
// The clock's current local time in that form.
std::string log_time_now(const platform::Context& ctx);

// Writes the message and a line break to standard error, then appends
// "[time] message\n" to the log in one write. A log that cannot be opened is
// skipped silently; the folder is not created.
void append_log_line(const platform::Context& ctx, std::string_view message);

}  // namespace corvantix
