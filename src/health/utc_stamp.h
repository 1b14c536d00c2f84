#pragma once
// The UTC time stamp of drift snapshots, the smart score and restore points:
// "2026-12-14T16:04:07Z", whole seconds. A clock set before 1970 gives the epoch.
#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace corvantix::health {

// Whole seconds since 1970-01-01T00:00:00Z; 0 for any earlier instant.
std::int64_t utc_seconds(platform::TimePoint t);

std::string utc_stamp(platform::TimePoint t);
inline std::string utc_stamp_now(const platform::Clock& clock) { return utc_stamp(clock.now()); }

}  // namespace corvantix::health
