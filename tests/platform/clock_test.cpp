// Contract of the clock port, the same in both builds (whatever the local zone is).
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

using namespace std::chrono;

// The instant that the local fields name, computed from the civil calendar.
TimePoint instant_of(const LocalTime& l) {
  auto days = sys_days(year(l.year) / month(static_cast<unsigned>(l.month)) /
                       day(static_cast<unsigned>(l.day)));
  // Local time minus its offset is UTC: 08:00 at an offset of 3600 seconds names 07:00.
  auto t =
      days + hours(l.hour) + minutes(l.minute) + seconds(l.second) - seconds(l.utc_offset_seconds);
  // The fraction is added on its own, cast to the system clock's step, which is coarser than a
  // nanosecond on some platforms.
  return time_point_cast<system_clock::duration>(t) +
         duration_cast<system_clock::duration>(nanoseconds(l.nanosecond));
}

TEST(ClockPort, LocalFieldsAndOffsetNameTheSameInstant) {
  testing::TempRoot root;
  auto& clock = *root.ctx().clock;
  // Cut to whole microseconds, which the clock's step can hold exactly in both builds, so the
  // round trip can be compared for equality.
  auto now = time_point_cast<microseconds>(clock.now());
  const std::vector<TimePoint> instants = {
      TimePoint(now), TimePoint(sys_days(2024y / 2 / 29) + 23h + 59min + 59s + 500ms),
      TimePoint(sys_days(2021y / 7 / 1) + 12h), TimePoint(sys_days(1999y / 12 / 31) + 6h)};
  for (TimePoint t : instants) {
    LocalTime l = clock.to_local(t);
    EXPECT_EQ(instant_of(l), t);
    // UTC+14 is the widest offset in use.
    EXPECT_LE(std::abs(l.utc_offset_seconds), 14 * 3600);
    auto days = sys_days(year(l.year) / month(static_cast<unsigned>(l.month)) /
                         day(static_cast<unsigned>(l.day)));
    // Weekdays count from Sunday as 0.
    EXPECT_EQ(l.weekday, static_cast<int>(weekday(days).c_encoding()));
  }
}

// One instant in January and one in July try both offsets of a zone with daylight saving. Both lie
// far from the usual changeover dates, where one local time can name two instants.
TEST(ClockPort, FromLocalUndoesToLocal) {
  testing::TempRoot root;
  auto& clock = *root.ctx().clock;
  const std::vector<TimePoint> instants = {TimePoint(sys_days(2023y / 1 / 15) + 8h + 30min + 250ms),
                                           TimePoint(sys_days(2023y / 7 / 15) + 20h + 5min)};
  for (TimePoint t : instants) {
    EXPECT_EQ(clock.from_local(clock.to_local(t)), t);
  }
}

}  // namespace
}  // namespace corvantix::platform
