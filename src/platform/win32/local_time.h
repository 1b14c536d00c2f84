#pragma once
// Wall-clock fields back to an instant, given only "what is the offset at instant t".
#include <functional>

#include "platform/clock.h"

namespace corvantix::platform::win32 {

// The instant whose local reading is `wall` (the wall-clock fields read as if they
// were UTC). In a fold the earlier of the two instants; in a gap the reading is
// taken with the offset in force before the gap (so it lands after it).
TimePoint resolve_local(TimePoint wall, const std::function<int(TimePoint)>& offset_seconds_at);

// The fields of `local` (offset and weekday ignored) read as if they were UTC.
// Fields out of their range carry over (month 13 is January of the next year).
TimePoint wall_as_utc(const LocalTime& local);

}  // namespace corvantix::platform::win32
