/*
 * Clamps a time point to whole seconds since the epoch, then splits that count into a civil date
 * and a time of day for the text.
 */
#include "health/utc_stamp.h"

#include <chrono>
#include <cstdio>

#include "wire/time_text.h"

namespace corvantix::health {

std::int64_t utc_seconds(platform::TimePoint t) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
  return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

std::string utc_stamp(platform::TimePoint t) {
  const std::int64_t seconds = utc_seconds(t);
  const std::int64_t days = seconds / 86400;
  // For example, 90061 seconds are day 1 with 3661 seconds left over, which prints as
  // 1970-01-02T01:01:01Z.
  const std::int64_t in_day = seconds % 86400;
  const wire::CivilDate date = wire::civil_from_days(days);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02dZ",
                static_cast<long long>(date.year), date.month, date.day,
                static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60),
                static_cast<int>(in_day % 60));
  return text;
}

}  // namespace corvantix::health
