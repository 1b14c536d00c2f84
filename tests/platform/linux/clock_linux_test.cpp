// Local time of the stand-in follows TZ, folds and gaps included (POSIX zone rules,
// so no time-zone database is needed).
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

using namespace std::chrono;

// Converts instants to local fields and back under several time zones, without relying on the
// machine's own. ScopedTz puts a POSIX rule string into TZ for one scope and restores the old
// state at its end, so a conversion has to run while it is alive. The first test walks a table in
// both directions; the other two take clock changes, where local fields match two instants or
// none.
class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    // Copied into a string because the setenv below may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", tz, 1);
  }
  ~ScopedTz() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
  }

 private:
  std::optional<std::string> saved_;
};

// POSIX offsets count westward, so EST5 is UTC-5. Summer time runs from the second Sunday in March
// to the first Sunday in November.
const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

struct Zoned {
  const char* tz;
  TimePoint utc;
  LocalTime local;
};

TEST(LinuxClock, LocalFieldsFollowTz) {
  testing::TempRoot root;
  auto& clock = *root.ctx().clock;
  // Local fields end with the weekday (0 is Sunday) and the offset in seconds east of UTC. In the
  // IST row 20:00Z plus 19800 s is 01:30 on the next day, in a new year. The last row lies half a
  // second before the epoch, so seconds must round down for the fraction to stay positive.
  const Zoned cases[] = {
      {"UTC0",
       sys_days(2024y / 2 / 29) + 13h + 14min + 15s + 16ns,
       {2024, 2, 29, 13, 14, 15, 16, 4, 0}},
      {kNewYork, sys_days(2023y / 1 / 10) + 17h, {2023, 1, 10, 12, 0, 0, 0, 2, -5 * 3600}},
      {kNewYork, sys_days(2023y / 7 / 4) + 16h, {2023, 7, 4, 12, 0, 0, 0, 2, -4 * 3600}},
      {"IST-5:30", sys_days(2023y / 12 / 31) + 20h, {2024, 1, 1, 1, 30, 0, 0, 1, 19800}},
      {"UTC0",
       sys_days(1969y / 12 / 31) + 23h + 59min + 59s + 500ms,
       {1969, 12, 31, 23, 59, 59, 500000000, 3, 0}},
  };
  for (const auto& c : cases) {
    ScopedTz tz(c.tz);
    LocalTime l = clock.to_local(c.utc);
    EXPECT_EQ(l.year, c.local.year) << c.tz;
    EXPECT_EQ(l.month, c.local.month) << c.tz;
    EXPECT_EQ(l.day, c.local.day) << c.tz;
    EXPECT_EQ(l.hour, c.local.hour) << c.tz;
    EXPECT_EQ(l.minute, c.local.minute) << c.tz;
    EXPECT_EQ(l.second, c.local.second) << c.tz;
    EXPECT_EQ(l.nanosecond, c.local.nanosecond) << c.tz;
    EXPECT_EQ(l.weekday, c.local.weekday) << c.tz;
    EXPECT_EQ(l.utc_offset_seconds, c.local.utc_offset_seconds) << c.tz;
    EXPECT_EQ(clock.from_local(c.local), c.utc) << c.tz;
  }
}

TEST(LinuxClock, FoldGivesTheEarlierInstant) {
  testing::TempRoot root;
  ScopedTz tz(kNewYork);
  // 01:30 on 5 November 2023 happens first in EDT (05:30Z), then in EST (06:30Z).
  LocalTime l{2023, 11, 5, 1, 30, 0, 0, 0, 0};
  // The offset field holds 0, yet the result is four hours later than 01:30Z: the zone's rules
  // decide.
  EXPECT_EQ(root.ctx().clock->from_local(l), sys_days(2023y / 11 / 5) + 5h + 30min);
}

TEST(LinuxClock, GapMovesForward) {
  testing::TempRoot root;
  ScopedTz tz(kNewYork);
  // 02:30 on 12 March 2023 does not exist; it is read as 03:30 EDT (07:30Z).
  LocalTime l{2023, 3, 12, 2, 30, 0, 0, 0, 0};
  // Taking 02:30 at the winter offset of five hours gives 07:30Z.
  EXPECT_EQ(root.ctx().clock->from_local(l), sys_days(2023y / 3 / 12) + 7h + 30min);
}

}  // namespace
}  // namespace corvantix::platform
