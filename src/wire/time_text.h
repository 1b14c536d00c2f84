#pragma once
// RFC 3339 date-time texts in UTC, nanosecond precision, no time-zone library.
//   format_time_z:      2026-12-15T18:00:00Z, 2026-12-15T18:00:00.120Z
//   format_time_offset: 2026-12-15T18:00:00+00:00 (the audit log's form)
// The fraction has 0, 3, 6 or 9 digits: the fewest that show the value exactly.
#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include "core/result.h"
#include "wire/record.h"

namespace corvantix::wire {

using TimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

std::string format_time_z(TimePoint t);
// Room for any text of the formats above (a year of up to 20 characters).
struct TimeTextBuffer {
  std::array<char, 64> bytes;
};
// The "Z" form written into `buffer`, without an allocation; valid while it lives.
std::string_view format_time_z(TimePoint t, TimeTextBuffer& buffer);
std::string format_time_offset(TimePoint t);

// Accepts either form with any offset ("+05:30", "-08:00"), "T", "t" or a space between
// date and time, "Z" or "z", and any number of fraction digits (past nine ignored).
Result<TimePoint> parse_time(std::string_view text);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long days_from_civil(long long year, unsigned month, unsigned day);
struct CivilDate {
  long long year;
  unsigned month;
  unsigned day;
};
CivilDate civil_from_days(long long days);

namespace detail {
bool decode_time(const Json& v, TimePoint& out, DecodeError& err);
}  // namespace detail

// Time points in records travel as the "Z" form.
template <>
struct Codec<TimePoint> {
  static bool decode(const Json& v, TimePoint& out, DecodeError& err) {
    return detail::decode_time(v, out, err);
  }
  static void encode(const TimePoint& v, Sink& sink) {
    TimeTextBuffer buffer;
    sink.string(format_time_z(v, buffer));
  }
};

}  // namespace corvantix::wire
