/*
 * Writes log messages to standard error and to a file in the data folder, asking for the path and
 * the time anew with each line.
 */
#include "common/headless_log.h"

#include <cstdio>

#include "common/data_dir.h"
#include "core/winpath.h"

namespace corvantix {

std::string log_file_path(const platform::Context& ctx) {
  const std::string dir = data_dir(ctx).value_or(winpath::join(".", "Corvantix"));
  return winpath::join(dir, "headless.log");
}

std::string format_log_time(const platform::LocalTime& t) {
  // A usual time takes 23 characters plus the terminator; snprintf would cut a longer one instead
  // of overrunning. 987654321 nanoseconds divide down to 987.
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.nanosecond / 1000000);
  return text;
}

std::string log_time_now(const platform::Context& ctx) {
  return format_log_time(ctx.clock->to_local(ctx.clock->now()));
}

void append_log_line(const platform::Context& ctx, std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  // Flushed before the file is tried, so the message is out even if the append fails.
  std::fflush(stderr);
  std::string entry = "[";
  entry += log_time_now(ctx);
  entry += "] ";
  entry += line;
  (void)ctx.fs->append_file(log_file_path(ctx), entry);
}

}  // namespace corvantix
