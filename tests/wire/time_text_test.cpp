/*
 * Checks the conversion between nanosecond time points and date texts in both directions, and the
 * calendar arithmetic on whole days. One table is written in the Z and the +00:00 form and read
 * back; others feed the parser unusual but accepted spellings and malformed ones. A second writer
 * built on printf is the yardstick for the buffer-based one over a wide sample of times. The last
 * test puts a time inside a record, where the parser's messages gain a line and column.
 */
#include "wire/time_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "wire/json.h"

namespace wire = corvantix::wire;
using std::chrono::nanoseconds;

namespace {

wire::TimePoint at(std::int64_t ns) { return wire::TimePoint(nanoseconds(ns)); }

// 2026-12-15T18:00:00Z in seconds since 1970.
constexpr std::int64_t kEvening = 1797357600;
constexpr std::int64_t kSec = 1'000'000'000;

// Both texts describe the same instant, so one row checks two writers and two reads.
struct Written {
  std::int64_t ns;
  std::string z;
  std::string offset;
  friend void PrintTo(const Written& c, std::ostream* os) { *os << c.z; }
};

class WireTimeWrites : public ::testing::TestWithParam<Written> {};

TEST_P(WireTimeWrites, FewestFractionDigitsAndReadsBack) {
  const Written& c = GetParam();
  EXPECT_EQ(wire::format_time_z(at(c.ns)), c.z);
  EXPECT_EQ(wire::format_time_offset(at(c.ns)), c.offset);
  for (const std::string& text : {c.z, c.offset}) {
    auto back = wire::parse_time(text);
    ASSERT_TRUE(back.ok()) << text << ": " << back.error();
    EXPECT_EQ(back->time_since_epoch().count(), c.ns) << text;
  }
}

// Fractions come in groups of three digits and vanish when zero: 120'000'000 ns gives .120,
// 100'000 ns gives .000100 and 1 ns takes all nine. Times before 1970 belong to the earlier
// second, so -1 is 23:59:59.999999999 on the day before. The two rows for 29 February cover an
// ordinary leap year and the century year 2000.
INSTANTIATE_TEST_SUITE_P(
    Wire, WireTimeWrites,
    ::testing::Values(
        Written{0, "1970-01-01T00:00:00Z", "1970-01-01T00:00:00+00:00"},
        Written{kEvening * kSec, "2026-12-15T18:00:00Z", "2026-12-15T18:00:00+00:00"},
        Written{kEvening * kSec + 120'000'000, "2026-12-15T18:00:00.120Z",
                "2026-12-15T18:00:00.120+00:00"},
        Written{kEvening * kSec + 100'000, "2026-12-15T18:00:00.000100Z",
                "2026-12-15T18:00:00.000100+00:00"},
        Written{kEvening * kSec + 123'456'789, "2026-12-15T18:00:00.123456789Z",
                "2026-12-15T18:00:00.123456789+00:00"},
        Written{kEvening * kSec + 1, "2026-12-15T18:00:00.000000001Z",
                "2026-12-15T18:00:00.000000001+00:00"},
        Written{-1, "1969-12-31T23:59:59.999999999Z", "1969-12-31T23:59:59.999999999+00:00"},
        Written{-86400 * kSec, "1969-12-31T00:00:00Z", "1969-12-31T00:00:00+00:00"},
        Written{1709208000 * kSec, "2024-02-29T12:00:00Z", "2024-02-29T12:00:00+00:00"},
        Written{951782400 * kSec, "2000-02-29T00:00:00Z", "2000-02-29T00:00:00+00:00"}));

TEST(WireTime, ReadsOffsetsAndLenientSpellings) {
  struct Case {
    std::string text;
    std::int64_t ns;
  };
  // The offset is taken off to reach UTC: 20:00 at +02:00 and 03:00 the next day at +09:00 are
  // both 18:00. Digits past the ninth do not change the result.
  const Case cases[] = {
      {"2026-12-15T20:00:00+02:00", kEvening * kSec},
      {"2026-12-15T10:00:00-08:00", kEvening * kSec},
      {"2026-12-15T23:30:00+05:30", kEvening * kSec},
      {"2026-12-16T03:00:00+09:00", kEvening * kSec},
      {"2026-12-15t18:00:00z", kEvening * kSec},
      {"2026-12-15 18:00:00Z", kEvening * kSec},
      {"2026-12-15T18:00:00.5Z", kEvening * kSec + 500'000'000},
      {"2026-12-15T18:00:00.123456789123Z", kEvening * kSec + 123'456'789},
  };
  for (const Case& c : cases) {
    auto parsed = wire::parse_time(c.text);
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed->time_since_epoch().count(), c.ns) << c.text;
  }
}

TEST(WireTime, RefusesMalformedTexts) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The message tells the kind of fault: text that stops too early, a character that does not fit
  // its place, text left after the zone, or a field out of range. 2026 is no leap year, so its 29
  // February is refused. The year 9999 is a valid date but too far for signed 64-bit nanoseconds
  // since 1970, which end in 2262.
  const Case cases[] = {
      {"", "premature end of input"},
      {"2026-12-15", "premature end of input"},
      {"2026-12-15T18:00:00", "premature end of input"},
      {"2026-12-15T18:00:00+02", "premature end of input"},
      {"2026/12/15T18:00:00Z", "input contains invalid characters"},
      {"2026-12-15T18:00:00.Z", "input contains invalid characters"},
      {"2026-12-15T18:00:00 Z", "input contains invalid characters"},
      {"2026-12-15T18:00:00Zx", "trailing input"},
      {"2026-13-01T00:00:00Z", "input is out of range"},
      {"2026-02-29T00:00:00Z", "input is out of range"},
      {"2026-04-31T00:00:00Z", "input is out of range"},
      {"2026-12-15T24:00:00Z", "input is out of range"},
      {"2026-12-15T18:60:00Z", "input is out of range"},
      {"2026-12-15T18:00:00+24:00", "input is out of range"},
      {"9999-12-31T23:59:59Z", "input is out of range"},
  };
  for (const Case& c : cases) {
    auto parsed = wire::parse_time(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_EQ(parsed.error(), c.message) << c.text;
  }
}

// The span takes in the leap years 1600, 2000 and 2400 and the century years between them that are
// not, so the 400-year rule is exercised.
TEST(WireTime, CivilDaysAgreeBothWaysAcrossCenturies) {
  // From 1600-01-01 to 2400-12-31: every day follows the one before.
  long long first = wire::days_from_civil(1600, 1, 1);
  wire::CivilDate prev = wire::civil_from_days(first);
  EXPECT_EQ(prev.year, 1600);
  // A chain of neighbouring days could still be shifted as a whole; this fixed point ties the
  // count to the epoch.
  EXPECT_EQ(wire::days_from_civil(1970, 1, 1), 0);
  // 1 January 2000 is day 10957; 31 days of January and 29 of February lead to 11017.
  EXPECT_EQ(wire::days_from_civil(2000, 3, 1), 11017);
  const long long last = wire::days_from_civil(2400, 12, 31);
  for (long long d = first + 1; d <= last; ++d) {
    wire::CivilDate date = wire::civil_from_days(d);
    // An assertion stops at the first wrong day instead of reporting nearly 300,000 of them.
    ASSERT_EQ(wire::days_from_civil(date.year, date.month, date.day), d);
    const bool next_day =
        date.year == prev.year && date.month == prev.month && date.day == prev.day + 1;
    const bool next_month = date.year == prev.year && date.month == prev.month + 1 && date.day == 1;
    const bool next_year =
        date.year == prev.year + 1 && date.month == 1 && date.day == 1 && prev.month == 12;
    ASSERT_TRUE(next_day || next_month || next_year) << date.year << "-" << date.month;
    prev = date;
  }
}

// The "Z" text as printf lays it out, the way the writer first made it.
std::string printf_time_z(std::int64_t ns) {
  // Integer division truncates toward zero, so a time before 1970 can leave a negative remainder,
  // which is then borrowed back. For ns = -1, secs is 0 and nanos -1, then -1 and 999999999.
  std::int64_t secs = ns / kSec;
  std::int64_t nanos = ns % kSec;
  if (nanos < 0) {
    nanos += kSec;
    --secs;
  }
  std::int64_t days = secs / 86400;
  // The same borrow one level up: secs -1 gives sod 86399 and days -1, which is 23:59:59 on
  // 1969-12-31.
  std::int64_t sod = secs % 86400;
  if (sod < 0) {
    sod += 86400;
    --days;
  }
  const wire::CivilDate date = wire::civil_from_days(days);
  char buf[64];
  // snprintf fills buf while the constructor's arguments are evaluated, before any byte is copied.
  // It returns the length without the terminator.
  std::string out(buf, static_cast<std::size_t>(std::snprintf(
                           buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02d", date.year,
                           date.month, date.day, static_cast<int>(sod / 3600),
                           static_cast<int>(sod / 60 % 60), static_cast<int>(sod % 60))));
  if (nanos != 0) {
    int n = 0;
    // The coarsest unit is tried first so that the fewest digits win: 100'000 fails the test for a
    // million, passes the one for a thousand and prints as .000100.
    if (nanos % 1'000'000 == 0) {
      n = std::snprintf(buf, sizeof buf, ".%03d", static_cast<int>(nanos / 1'000'000));
    } else if (nanos % 1000 == 0) {
      n = std::snprintf(buf, sizeof buf, ".%06d", static_cast<int>(nanos / 1000));
    } else {
      n = std::snprintf(buf, sizeof buf, ".%09d", static_cast<int>(nanos));
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out + "Z";
}

TEST(WireTime, BufferFormMatchesPrintfAcrossTheWholeRange) {
  // The maximum is listed by hand because the loop stops well before it, which also keeps the
  // loop's addition from overflowing.
  std::vector<std::int64_t> times = {std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max(), 0, -1, 1};
  // Steps that are no multiple of a second, a day or a leap cycle cross every field.
  for (std::int64_t ns = std::numeric_limits<std::int64_t>::min() / 2 * 2;
       ns < std::numeric_limits<std::int64_t>::max() - 2'718'281'828'459'045'235;
       ns += 2'718'281'828'459'045) {
    // The time as it stands can need nine digits; the three lines below cut it to whole seconds,
    // milliseconds and microseconds. Subtracting the remainder moves toward zero, so it cannot
    // overflow even at the minimum.
    times.push_back(ns);
    times.push_back(ns - ns % kSec);
    times.push_back(ns - ns % 1'000'000);
    times.push_back(ns - ns % 1000);
  }
  for (std::int64_t ns : times) {
    wire::TimeTextBuffer buffer;
    const std::string expected = printf_time_z(ns);
    EXPECT_EQ(wire::format_time_z(at(ns), buffer), expected) << ns;
    EXPECT_EQ(wire::format_time_z(at(ns)), expected) << ns;
  }
}

struct Stamped {
  std::string kind;
  wire::TimePoint timestamp;
};

}  // namespace

// A time needs no special entry: a plain field carries a TimePoint as it does a string.
template <>
struct corvantix::wire::Record<Stamped> {
  static constexpr std::string_view name = "Stamped";
  static constexpr auto fields =
      std::make_tuple(field("kind", &Stamped::kind), field("timestamp", &Stamped::timestamp));
};

namespace {

TEST(WireTime, RecordsCarryTimesAsZTexts) {
  Stamped s{"run", at(kEvening * kSec + 120'000'000)};
  EXPECT_EQ(wire::encode(s), R"({"kind":"run","timestamp":"2026-12-15T18:00:00.120Z"})");

  auto back =
      wire::decode_text<Stamped>(R"({"kind":"run","timestamp":"2026-12-15T20:00:00+02:00"})");
  ASSERT_TRUE(back.ok()) << back.error();
  // Only the instant is compared; a TimePoint has no place for the +02:00 of the input.
  EXPECT_EQ(back->timestamp, at(kEvening * kSec));

  auto bad = wire::decode_text<Stamped>(R"({"kind":"run","timestamp":"yesterday"})");
  ASSERT_FALSE(bad.ok());
  // The quoted text fills columns 27 to 37, so the time parser's message is placed at the closing
  // quote. The number tried below is refused for its type instead, with another message.
  EXPECT_EQ(bad.error(), "input contains invalid characters at line 1 column 37");
  auto wrong = wire::decode_text<Stamped>(R"({"kind":"run","timestamp":5})");
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(),
            "invalid type: integer `5`, expected a formatted date and time string at line 1 "
            "column 27");
}

}  // namespace
