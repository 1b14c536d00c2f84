#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/win32/local_time.h"
#include "support/temp_root.h"

namespace corvantix::platform::win32 {
namespace {

using namespace std::chrono;

TimePoint at(int y, unsigned m, unsigned d, int h, int min) {
  return sys_days(year(y) / month(m) / day(d)) + hours(h) + minutes(min);
}

// A zone at `standard` seconds that is `shift` seconds ahead from `from` to `to` (UTC).
std::function<int(TimePoint)> zone(int standard, int shift, TimePoint from, TimePoint to) {
  return [=](TimePoint t) { return t >= from && t < to ? standard + shift : standard; };
}

TEST(Win32LocalTime, ResolvesFoldsToTheEarlierInstantAndGapsForward) {
  // Central Europe in 2024: summer time from 03-31 01:00Z to 10-27 01:00Z.
  const auto europe = zone(3600, 3600, at(2024, 3, 31, 1, 0), at(2024, 10, 27, 1, 0));
  // A zone west of UTC: -5 h, summer time from 03-10 07:00Z to 11-03 06:00Z.
  const auto america = zone(-18000, 3600, at(2024, 3, 10, 7, 0), at(2024, 11, 3, 6, 0));
  struct Case {
    const char* what;
    std::function<int(TimePoint)> offsets;
    TimePoint wall;
    TimePoint expected;
  };
  const Case cases[] = {
      {"winter", europe, at(2024, 1, 15, 12, 0), at(2024, 1, 15, 11, 0)},
      {"summer", europe, at(2024, 7, 1, 12, 0), at(2024, 7, 1, 10, 0)},
      {"fold: the first 02:30", europe, at(2024, 10, 27, 2, 30), at(2024, 10, 27, 0, 30)},
      {"gap: 02:30 read in winter time", europe, at(2024, 3, 31, 2, 30), at(2024, 3, 31, 1, 30)},
      {"fold west of UTC", america, at(2024, 11, 3, 1, 30), at(2024, 11, 3, 5, 30)},
      {"gap west of UTC", america, at(2024, 3, 10, 2, 30), at(2024, 3, 10, 7, 30)},
      {"no transitions", zone(19800, 0, {}, {}), at(2024, 6, 1, 0, 0), at(2024, 5, 31, 18, 30)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_local(c.wall, c.offsets), c.expected) << c.what;
  }
}

TEST(Win32LocalTime, WallFieldsCarryOver) {
  struct Case {
    LocalTime local;
    TimePoint expected;
  };
  auto fields = [](int y, int mo, int d, int h, int mi, int s, int ns) {
    LocalTime l;
    l.year = y, l.month = mo, l.day = d, l.hour = h, l.minute = mi, l.second = s, l.nanosecond = ns;
    return l;
  };
  const Case cases[] = {
      {fields(2024, 2, 29, 23, 59, 59, 999999999),
       at(2024, 2, 29, 23, 59) + seconds(59) + nanoseconds(999999999)},
      {fields(2023, 13, 1, 0, 0, 0, 0), at(2024, 1, 1, 0, 0)},
      {fields(2024, 0, 1, 0, 0, 0, 0), at(2023, 12, 1, 0, 0)},
      {fields(2024, 3, 32, 25, 0, 0, 0), at(2024, 4, 2, 1, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(wall_as_utc(c.local), c.expected);
}

TEST(Win32Clock, LocalFieldsRoundTripInTheMachinesZone) {
  testing::TempRoot root;
  const Clock& clock = *root.ctx().clock;
  const TimePoint instants[] = {
      at(1999, 12, 31, 23, 59) + seconds(30) + nanoseconds(123456789),
      at(2024, 1, 15, 12, 0),
      at(2024, 7, 1, 12, 0) + nanoseconds(1),
  };
  for (const TimePoint t : instants) {
    const LocalTime local = clock.to_local(t);
    // The fields minus the offset are the UTC reading of the same instant.
    EXPECT_EQ(wall_as_utc(local) - seconds(local.utc_offset_seconds), t);
    EXPECT_EQ(local.weekday,
              static_cast<int>(weekday(floor<days>(wall_as_utc(local))).c_encoding()));
    EXPECT_EQ(clock.from_local(local), t);
  }
}

TEST(Win32Clock, NowIsTheSystemTime) {
  testing::TempRoot root;
  // The C++ runtime reads the time its own way; far apart only if the epoch or the
  // unit of the conversion were wrong.
  EXPECT_LT(abs(root.ctx().clock->now() - system_clock::now()), minutes(1));
}

}  // namespace
}  // namespace corvantix::platform::win32
