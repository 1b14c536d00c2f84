#pragma once
// Clock and local time-zone port (GCC 12 has no C++20 time-zone database).
#include <chrono>
#include <cstdint>

namespace corvantix::platform {

using TimePoint = std::chrono::system_clock::time_point;

struct LocalTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  int nanosecond = 0;
  int weekday = 4;  // 0 = Sunday
  int utc_offset_seconds = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  virtual LocalTime to_local(TimePoint t) const = 0;
  // Local wall-clock fields back to an instant (the earlier one in a fold).
  virtual TimePoint from_local(const LocalTime& local) const = 0;
};

}  // namespace corvantix::platform
