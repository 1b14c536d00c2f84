// Forensic date-times: the written form (fractions, leap second, far years), the read
// forms, the refusals with their messages, and that every written text reads back.
#include "forensics/forensic_time.h"

#include <gtest/gtest.h>

#include <random>

namespace corvantix::forensics {
namespace {

// 2024-03-01T08:15:00Z
constexpr std::int64_t kMarch1 = 1709280900;

// Uses EXPECT because a function that returns a value cannot use ASSERT: a refused pair marks the
// test failed and the epoch-independent default UtcTime lets it run on. Nanos may reach
// 1,999,999,999 on a second 59, which stands for a leap second.
UtcTime at(std::int64_t seconds, std::uint32_t nanos = 0) {
  Result<UtcTime> t = UtcTime::from_parts(seconds, nanos);
  EXPECT_TRUE(t.ok()) << seconds << " " << nanos;
  return t ? *t : UtcTime();
}

TEST(ForensicTimeWriter, WritesTheFewestFractionDigitsThatShowTheInstant) {
  // 2016-12-31T23:59:59Z, the second before a real leap second.
  constexpr std::int64_t kLeapEve = 1483228799;
  // -0001-01-01 and +10000-01-01: 719893 and 2932897 days from the epoch.
  constexpr std::int64_t kYearMinus1 = -62198755200;
  constexpr std::int64_t kYear10000 = 253402300800;
  // Fractions grow in groups of three digits, so 100 ns takes nine although seven would do. Nanos
  // of a billion or more on second 59 are written as second 60 with the rest as fraction:
  // 1,500,000,000 gives 60.500. Nanos count forward even before 1970, so -1 s plus 999 ms is
  // 23:59:59.999.
  struct Case {
    const char* rule;
    UtcTime t;
    const char* text;
  } cases[] = {
      {"no fraction for whole seconds", at(kMarch1), "2024-03-01T08:15:00Z"},
      {"milliseconds take 3 digits", at(kMarch1, 250'000'000), "2024-03-01T08:15:00.250Z"},
      {"microseconds take 6", at(kMarch1, 123'456'000), "2024-03-01T08:15:00.123456Z"},
      {"one tick of 100 ns takes 9", at(kMarch1, 100), "2024-03-01T08:15:00.000000100Z"},
      {"one nanosecond takes 9", at(kMarch1, 1), "2024-03-01T08:15:00.000000001Z"},
      {"a leap second is second 60", at(kLeapEve, 1'000'000'000), "2016-12-31T23:59:60Z"},
      {"inside a leap second", at(kLeapEve, 1'500'000'000), "2016-12-31T23:59:60.500Z"},
      {"year -1 takes a sign", at(kYearMinus1), "-0001-01-01T00:00:00Z"},
      {"year 10000 takes a sign", at(kYear10000), "+10000-01-01T00:00:00Z"},
      {"year 0 has four digits", at(-62167219200), "0000-01-01T00:00:00Z"},
      {"before 1970", at(-1, 999'000'000), "1969-12-31T23:59:59.999Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(format_forensic_time(c.t), c.text);
    Result<UtcTime> back = parse_forensic_time(c.text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, c.t);
  }
}

TEST(ForensicTimeReader, TakesTheThreeSeparatorsAndEveryZoneForm) {
  const UtcTime want = at(kMarch1);
  // Offsets are subtracted from the local time: 10:15 at +02:00 and 03:45 at -04:30 are both 08:15
  // UTC. Blanks after the zone are accepted.
  for (const char* text : {
           "2024-03-01T08:15:00Z",
           "2024-03-01 10:15:00+02:00",
           "2024-03-01t08:15:00z",
           "2024-03-01T08:15:00 UTC",
           "2024-03-01T08:15:00utc",
           "2024-03-01T03:45:00-04:30",
           "2024-03-01T08:15:00Z  ",
       }) {
    SCOPED_TRACE(text);
    Result<UtcTime> t = parse_forensic_time(text);
    ASSERT_TRUE(t.ok()) << t.error();
    EXPECT_EQ(*t, want);
  }
}

TEST(ForensicTimeReader, RefusesWithTheParsersMessage) {
  // The zone is required and a numeric one needs its colon. Second 60 can be a leap second, but 61
  // is out of range, as is hour 24, and a fraction point needs a digit after it.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"2024-03-01", "premature end of input"},
      {"2024-03-01T08:15:00", "premature end of input"},
      {"2024-03-01T08:15:00Z trailing", "trailing input"},
      {"2024-03-01T08:15:00+0200", "input contains invalid characters"},
      {"2024-03-01X08:15:00Z", "input contains invalid characters"},
      {"2024-02-30T08:15:00Z", "input is out of range"},
      {"2024-03-01T24:00:00Z", "input is out of range"},
      {"2024-03-01T08:15:61Z", "input is out of range"},
      {"2024-03-01T08:15:00.Z", "input contains invalid characters"},
      {"", "premature end of input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Result<UtcTime> t = parse_forensic_time(c.text);
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error(), c.message);
  }
}

TEST(ForensicTimeRoundTrip, EveryWrittenTextReadsBackToTheSameInstant) {
  // The fixed seed makes a failing instant come up again on the next run with the same standard
  // library.
  std::mt19937_64 random(24);
  // Eight million million seconds is about 253,000 years either side of 1970, so most texts carry
  // a signed year of more than four digits.
  std::uniform_int_distribution<std::int64_t> seconds(-8'000'000'000'000, 8'000'000'000'000);
  std::uniform_int_distribution<std::uint32_t> nanos(0, 999'999'999);
  std::uniform_int_distribution<int> shape(0, 4);
  for (int i = 0; i < 2000; ++i) {
    std::int64_t s = seconds(random);
    std::uint32_t n = nanos(random);
    // Random nanos would nearly always need nine digits, so the shapes force the shorter forms:
    // none, at most three, at most six, a leap second, and the nanos as drawn.
    switch (shape(random)) {
      case 0:
        n = 0;
        break;
      case 1:
        n -= n % 1'000'000;
        break;
      case 2:
        n -= n % 1000;
        break;
      case 3:  // inside a leap second
        // Rounds down to the minute. The remainder of a negative number is negative in C++, hence
        // the added 60: for s = -50 it is 10, which gives -60, and adding 59 gives -1, the last
        // second of that minute.
        s -= ((s % 60) + 60) % 60;
        s += 59;
        // At most 1,999,999,999, which still fits the 32-bit field.
        n += 1'000'000'000;
        break;
      default:
        break;
    }
    const UtcTime t = at(s, n);
    const std::string text = format_forensic_time(t);
    Result<UtcTime> back = parse_forensic_time(text);
    ASSERT_TRUE(back.ok()) << text << ": " << back.error();
    ASSERT_EQ(*back, t) << text;
  }
}

}  // namespace
}  // namespace corvantix::forensics
