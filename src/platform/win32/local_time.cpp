#include "platform/win32/local_time.h"

#include <optional>

namespace corvantix::platform::win32 {

using namespace std::chrono;

TimePoint resolve_local(TimePoint wall, const std::function<int(TimePoint)>& offset_seconds_at) {
  // Transitions are far more than a day apart, so the offsets a day either side are
  // the two that can apply to this reading.
  const int before = offset_seconds_at(wall - hours(24));
  const int after = offset_seconds_at(wall + hours(24));
  std::optional<TimePoint> best;
  for (int offset : {before, after}) {
    const TimePoint candidate = wall - seconds(offset);
    if (offset_seconds_at(candidate) != offset) continue;
    if (!best || candidate < *best) best = candidate;
  }
  return best.value_or(wall - seconds(before));
}

TimePoint wall_as_utc(const LocalTime& local) {
  const long long months = static_cast<long long>(local.year) * 12 + (local.month - 1);
  const long long year = months >= 0 ? months / 12 : (months - 11) / 12;
  const unsigned month = static_cast<unsigned>(months - year * 12) + 1;
  const sys_days first = std::chrono::year(static_cast<int>(year)) / std::chrono::month(month) / 1;
  return first + days(local.day - 1) + hours(local.hour) + minutes(local.minute) +
         seconds(local.second) + nanoseconds(local.nanosecond);
}

}  // namespace corvantix::platform::win32
