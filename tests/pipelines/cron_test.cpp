// Cron texts reduced to the one trigger the Task Scheduler's command line knows, with a
// fixed now in a zone with daylight saving; and the firing search across its changes.
#include "pipelines/cron.h"

#include <gtest/gtest.h>

#include "pipelines/cron_reduction.h"
#include "pipelines/zone_clock.h"

namespace corvantix::pipelines {
namespace {

using S = PipelineSchedule;
using testing::ZoneClock;

// Saturday 2026-03-07 12:07:30 local (UTC-5).
const platform::TimePoint kNow = ZoneClock::utc(2026, 3, 7, 17, 7, 30);

TEST(CronReduction, ReducesTheExactShapesAndFallsBackToTheNextFiringsTimeOfDay) {
  struct Case {
    const char* expression;
    S schedule;
  } cases[] = {
      {"30 2 * * *", {S::Daily{2, 30}}},
      {"0 30 2 * * *", {S::Daily{2, 30}}},
      {"0 30 2 * * * *", {S::Daily{2, 30}}},
      {"  30\t 2 * *   *  ", {S::Daily{2, 30}}},
      // No-break and em spaces separate fields as they are trimmed at the ends.
      {"30\u00A02 * * *", {S::Daily{2, 30}}},
      {"\u2003"
       "30\u2003"
       "2\u00A0*\u3000*  *\u00A0",
       {S::Daily{2, 30}}},
      {"0\u00A0"
       "30 2 * * * *",
       {S::Daily{2, 30}}},
      {"30 02 * * *", {S::Daily{2, 30}}},
      {"15 8 * * 1,3,5", {S::Weekly{8, 15, {1, 3, 5}}}},
      {"15 8 * * fri,Mon,mon", {S::Weekly{8, 15, {1, 5}}}},
      {"15 8 * * 0,7", {S::Weekly{8, 15, {0}}}},
      {"15 8 * * 5,1-3", {S::Weekly{8, 15, {5}}}},  // the range is left out of the list
      {"15 8 * * 1-5", {S::Daily{8, 15}}},          // no plain day: the next firing's time
      {"0 6 15 * *", {S::Monthly{6, 0, 15}}},
      {"0 6 28 * *", {S::Monthly{6, 0, 28}}},
      {"0 6 31 * *", {S::Daily{6, 0}}},
      {"0 6 1 1 *", {S::Monthly{6, 0, 1}}},  // the month is not kept
      {"*/15 * * * *", {S::Daily{12, 15}}},  // the next quarter hour after now
      {"0 6 1 * 1", {S::Daily{6, 0}}},       // both day fields set
      {"0 */5 * * *", {S::Daily{15, 0}}},
      {"0 0 12 * * * 2026", {S::Daily{12, 0}}},  // the year is not kept
  };
  const ZoneClock clock(kNow);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    Result<S> reduced = cron_to_schedule(c.expression, clock);
    ASSERT_TRUE(reduced.ok()) << reduced.error();
    EXPECT_EQ(*reduced, c.schedule);
  }
}

TEST(CronReduction, RefusesWithTheFourTexts) {
  const std::string invalid =
      "invalid cron expression: Invalid expression: Invalid cron expression.";
  struct Case {
    const char* expression;
    std::string error;
  } cases[] = {
      {"", "cron expression is empty"},
      {" \t ", "cron expression is empty"},
      {"@daily", "expected 5, 6, or 7 cron fields, got 1"},
      {"* * * *", "expected 5, 6, or 7 cron fields, got 4"},
      {"0 0 * * * * * *", "expected 5, 6, or 7 cron fields, got 8"},
      {"99 * * * *", invalid},
      {"0 24 * * *", invalid},
      {"0 0 0 0 * *", invalid},  // six fields: day of month 0
      {"0 0 * 13 *", invalid},
      {"0 0 * * 8", invalid},
      {"0 0 * * MONDAY", invalid},
      {"*/0 * * * *", invalid},
      {"5-1 * * * *", invalid},
      {"a * * * *", invalid},
      {"1,,2 * * * *", invalid},
      {"0 */5 * * * * 2020", "cron expression produced no upcoming firings"},
      {"0 0 0 30 2 * *", "cron expression produced no upcoming firings"},
  };
  const ZoneClock clock(kNow);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    Result<S> reduced = cron_to_schedule(c.expression, clock);
    ASSERT_FALSE(reduced.ok());
    EXPECT_EQ(reduced.error(), c.error);
  }
}

TEST(CronReduction, TheFallbackSkipsFiringsInTheHourThatDaylightSavingSkips) {
  // 2026-03-08: 02:00 and 02:30 do not exist locally, 05:00 does.
  const ZoneClock clock(ZoneClock::utc(2026, 3, 8, 5, 0));  // 00:00 local
  Result<S> reduced = cron_to_schedule("0,30 2,5 8 3 *", clock);
  ASSERT_TRUE(reduced.ok()) << reduced.error();
  EXPECT_EQ(*reduced, (S{S::Daily{5, 0}}));
}

TEST(CronFiring, SearchesLocalTimeAcrossTheDaylightSavingChanges) {
  struct Case {
    const char* label;
    const char* seven_fields;
    platform::TimePoint after;
    platform::TimePoint next;
  } cases[] = {
      {"strictly after now", "0 0 12 * * * *", ZoneClock::utc(2026, 3, 7, 17, 0),
       ZoneClock::utc(2026, 3, 8, 16, 0)},
      {"a skipped local time does not fire", "0 30 2 * * * *", ZoneClock::utc(2026, 3, 8, 5, 0),
       ZoneClock::utc(2026, 3, 9, 6, 30)},
      {"a repeated local time fires at its earlier instant", "0 30 1 * * * *",
       ZoneClock::utc(2026, 11, 1, 4, 0), ZoneClock::utc(2026, 11, 1, 5, 30)},
      {"and only once", "0 30 1 * * * *", ZoneClock::utc(2026, 11, 1, 6, 10),
       ZoneClock::utc(2026, 11, 2, 6, 30)},
      {"7 is Sunday", "0 0 9 * * 7 *", kNow, ZoneClock::utc(2026, 3, 8, 13, 0)},
      {"named months and days", "0 0 9 * FEB-mar sun *", kNow, ZoneClock::utc(2026, 3, 8, 13, 0)},
      {"day of month and day of week both hold", "0 0 6 13 * FRI *", kNow,
       ZoneClock::utc(2026, 3, 13, 10, 0)},
      {"steps from a value", "10/20 0 0 1 1 * *", kNow, ZoneClock::utc(2027, 1, 1, 5, 0, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::optional<CronExpression> cron = parse_cron(c.seven_fields);
    ASSERT_TRUE(cron.has_value());
    const ZoneClock clock(c.after);
    EXPECT_EQ(next_cron_firing(*cron, clock, c.after), c.next);
  }
}

}  // namespace
}  // namespace corvantix::pipelines
