#pragma once
// The instants of forensic records: UTC with nanosecond resolution, leap seconds and
// years far outside 0..9999 included, and their RFC 3339 texts.
//   written: 2024-03-01T08:15:00Z, 2024-03-01T08:15:00.250Z, 2016-12-31T23:59:60.5Z,
//            -0001-01-01T00:00:00Z, +10000-01-01T00:00:00Z
//   read:    the written forms, "t" or a space for "T", white space before the zone,
//            "UTC" in any letter case, "Z", "z" or an offset such as +02:00
#include <chrono>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace corvantix::forensics {

class UtcTime {
 public:
  // Years the texts can carry, as a calendar library with 18-bit years does.
  static constexpr long long kMinYear = -262143;
  static constexpr long long kMaxYear = 262142;

  constexpr UtcTime() = default;

  // Seconds since 1970-01-01T00:00:00Z and the nanoseconds of that second: below one
  // billion normally, up to two billion inside a leap second (which then is the 59th
  // second of its minute).
  static Result<UtcTime> from_parts(std::int64_t seconds, std::uint32_t nanos);
  static UtcTime from_system(std::chrono::system_clock::time_point t);
  static UtcTime from_unix_nanos(std::int64_t nanos);

  std::int64_t seconds() const { return seconds_; }
  std::uint32_t nanos() const { return nanos_; }

  friend constexpr auto operator<=>(const UtcTime&, const UtcTime&) = default;

 private:
  constexpr UtcTime(std::int64_t s, std::uint32_t n) : seconds_(s), nanos_(n) {}
  std::int64_t seconds_ = 0;
  std::uint32_t nanos_ = 0;
};

// `later - earlier` in nanoseconds, saturating.
std::int64_t nanos_between(UtcTime earlier, UtcTime later);

// Appends the written form ("Z", no fraction or 3, 6 or 9 digits) to `out`.
void append_forensic_time(std::string& out, UtcTime t);
std::string format_forensic_time(UtcTime t);

// Reads one whole text; anything but white space after the zone is refused. Messages:
// "premature end of input", "input contains invalid characters", "input is out of
// range", "trailing input".
Result<UtcTime> parse_forensic_time(std::string_view text);

}  // namespace corvantix::forensics
