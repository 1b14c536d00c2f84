// The smart score from fake listings on a fixed day, 2026-12-16: each sub-score's rule at
// its edges, the detail texts, the overall mean, and when computedAt is taken.
#include "health/smart_score.h"

#include <gtest/gtest.h>

#include <chrono>

#include "common/fake_ports.h"
#include "wire/json.h"

namespace corvantix::health {
namespace {

using namespace std::chrono;

// The expected ages and years in the tables below are tied to this day; moving it shifts the edges
// of the stale and driver rules.
const platform::TimePoint kToday = sys_days(year(2026) / 12 / 16) + hours(12);

// Switches to the instant it is told; stands in for time passing during the inputs.
class SettableClock final : public platform::Clock {
 public:
  platform::TimePoint now() const override { return at; }
  // Returns an empty local time whatever the instant, so a rule that used local time would not see
  // kToday.
  platform::LocalTime to_local(platform::TimePoint) const override { return {}; }
  platform::TimePoint from_local(const platform::LocalTime&) const override { return at; }
  // Public so that a test can move the time while the inputs are being read.
  platform::TimePoint at = kToday;
};

struct Listings {
  std::vector<privacy::PrivacyToggleState> toggles;
  std::vector<extensions::BrowserExtension> extensions;
  std::vector<apps::AppUsage> usage;
  std::vector<drivers::DriverEntry> drivers;
  // Only the count matters to the score, so inputs_of builds this many default summaries.
  std::size_t snapshots = 0;

  // Works on a copy, so calls can be chained from a temporary and the original stays as it was. T
  // is deduced from the member pointer and from the value, and the two have to agree.
  template <class T>
  Listings with(T Listings::*member, T value) const {
    Listings copy = *this;
    copy.*member = std::move(value);
    return copy;
  }
  Listings with_toggles(std::vector<privacy::PrivacyToggleState> v) const {
    return with(&Listings::toggles, std::move(v));
  }
  Listings with_extensions(std::vector<extensions::BrowserExtension> v) const {
    return with(&Listings::extensions, std::move(v));
  }
  Listings with_usage(std::vector<apps::AppUsage> v) const {
    return with(&Listings::usage, std::move(v));
  }
  Listings with_drivers(std::vector<drivers::DriverEntry> v) const {
    return with(&Listings::drivers, std::move(v));
  }
  Listings with_snapshots(std::size_t n) const { return with(&Listings::snapshots, n); }
};

// Every lambda holds its own copy of the listings, so the inputs stay valid after a temporary
// argument such as Listings().with_snapshots(1) is gone.
SmartScoreInputs inputs_of(const Listings& l) {
  return {[l] { return l.toggles; }, [l] { return l.extensions; }, [l] { return l.usage; },
          [l] { return l.drivers; },
          [l] { return std::vector<DriftSnapshotSummary>(l.snapshots); }};
}

std::vector<privacy::PrivacyToggleState> toggles(int hardened, int total) {
  // The first entries are the hardened ones; hardened must not exceed total, or the loop would
  // write past the end.
  std::vector<privacy::PrivacyToggleState> out(total);
  for (int i = 0; i < hardened; ++i) out[i].hardened = true;
  return out;
}

std::vector<extensions::BrowserExtension> extensions_with(std::vector<std::string> risks) {
  std::vector<extensions::BrowserExtension> out;
  for (std::string& risk : risks) {
    extensions::BrowserExtension e;
    e.risk = std::move(risk);
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<apps::AppUsage> launched(std::vector<std::string> stamps) {
  std::vector<apps::AppUsage> out;
  // All entries share one name, so the 25 stale entries in the table below are counted per entry,
  // not per distinct name.
  for (std::string& stamp : stamps) out.push_back({"app", std::move(stamp), 1});
  return out;
}

std::vector<drivers::DriverEntry> dated(std::vector<std::string> dates) {
  std::vector<drivers::DriverEntry> out;
  for (std::string& date : dates) {
    drivers::DriverEntry d;
    d.date = std::move(date);
    out.push_back(std::move(d));
  }
  return out;
}

// "id score detail" of one sub-score.
std::string subscore_line(const SmartSubscore& s) {
  return s.id + " " + std::to_string(s.score) + " " + s.detail;
}

TEST(SmartScore, EmptyListingsGiveTheirNeutralScoresInTheFixedOrder) {
  SettableClock clock;
  // The overall is (0 + 100 + 100 + 100 + 70) / 5 = 74. With no toggles the total is shown as 1,
  // so privacy scores 0 out of 1 rather than dividing by zero.
  const SmartScore score = compute_smart_score(clock, inputs_of({}));
  // The stale line needs the delimiter j, because its text contains a closing parenthesis followed
  // by a quote, which would end a plain raw string early.
  EXPECT_EQ(wire::encode(score),
            R"({"overall":74,"computedAt":"2026-12-16T12:00:00Z","subscores":[)"
            R"({"id":"privacy","label":"Privacy hardening","score":0,)"
            R"("detail":"0/1 toggles hardened","deeplink":"privacy"},)"
            R"({"id":"extensions","label":"Browser extensions","score":100,)"
            R"("detail":"0 high-risk of 0 total","deeplink":"browser-ext"},)"
            R"({"id":"stale","label":"Stale apps","score":100,)"
            R"j("detail":"0 app(s) unused 6+ months (Prefetch)","deeplink":"uninstaller"},)j"
            R"({"id":"drivers","label":"Driver store","score":100,)"
            R"("detail":"0 old of 0 total","deeplink":"drivers"},)"
            R"({"id":"drift","label":"System drift","score":70,)"
            R"("detail":"No baseline snapshot yet","deeplink":"drift"}]})");
}

// Each row changes one listing and looks at the one sub-score it feeds; the others keep their
// values for empty input.
TEST(SmartScore, EachSubscoreFollowsItsRuleAtItsEdges) {
  struct Case {
    const char* rule;
    Listings listings;
    std::size_t index;  // of the sub-score shown
    std::string expected;
  };
  // Privacy is a truncated percentage: 7 * 100 / 26 = 26.9 gives 26. Each extension rated exactly
  // "high" costs 15, so six leave 10 and seven stop at 0 instead of -5; "High" does not count. A
  // stale app costs 4 and an old driver 5, so 25 and 20 of them reach 0. Drift is 90 with one
  // snapshot or with three. The stale age is not a calendar count: 2 July is 167 calendar days
  // before 16 December, yet it counts as 181.
  const Case cases[] = {
      {"13 of 26 toggles", Listings().with_toggles(toggles(13, 26)), 0,
       "privacy 50 13/26 toggles hardened"},
      {"7 of 26 toggles truncates", Listings().with_toggles(toggles(7, 26)), 0,
       "privacy 26 7/26 toggles hardened"},
      {"all 26 toggles", Listings().with_toggles(toggles(26, 26)), 0,
       "privacy 100 26/26 toggles hardened"},
      {"six high-risk extensions",
       Listings().with_extensions(extensions_with(
           {"high", "high", "high", "high", "high", "high", "medium", "low", "High"})),
       1, "extensions 10 6 high-risk of 9 total"},
      {"seven high-risk extensions",
       Listings().with_extensions(
           extensions_with({"high", "high", "high", "high", "high", "high", "high"})),
       1, "extensions 0 7 high-risk of 7 total"},
      {"181 rough days is stale, 180 is not",
       Listings().with_usage(launched({"2026-07-02T00:00:00Z", "2026-07-03T23:59:59Z"})), 2,
       "stale 96 1 app(s) unused 6+ months (Prefetch)"},
      {"short or not three parts is never stale",
       Listings().with_usage(
           launched({"2020-01-0", "2020/01/01T00:00:00Z", "20200101T00:00:00Z", ""})),
       2, "stale 100 0 app(s) unused 6+ months (Prefetch)"},
      {"a part that is no number counts as 2000, 1 or 1",
       Listings().with_usage(launched({"yyyy-07-02T00:00:00Z", "2026-xx-02T00:00:00Z"})), 2,
       "stale 92 2 app(s) unused 6+ months (Prefetch)"},
      {"25 stale apps give 0",
       Listings().with_usage(launched(std::vector<std::string>(25, "2019-01-01"))), 2,
       "stale 0 25 app(s) unused 6+ months (Prefetch)"},
      {"2023 is old in 2026, 2024 and later or no year are not",
       Listings().with_drivers(
           dated({"6/21/2023", "6/21/2024", "1/1/2027", "", "6/21/23", "12/1/12023"})),
       3, "drivers 95 1 old of 6 total"},
      {"20 old packages give 0",
       Listings().with_drivers(dated(std::vector<std::string>(20, "1/1/2006"))), 3,
       "drivers 0 20 old of 20 total"},
      {"one snapshot", Listings().with_snapshots(1), 4, "drift 90 1 snapshot(s) on file"},
      {"three snapshots", Listings().with_snapshots(3), 4, "drift 90 3 snapshot(s) on file"},
  };
  for (const Case& c : cases) {
    SettableClock clock;
    const SmartScore score = compute_smart_score(clock, inputs_of(c.listings));
    // Fatal, because the next line indexes the list with positions up to 4.
    ASSERT_EQ(score.subscores.size(), 5u) << c.rule;
    EXPECT_EQ(subscore_line(score.subscores[c.index]), c.expected) << c.rule;
  }
}

TEST(SmartScore, OverallIsTheMeanRoundedDown) {
  // In the second case privacy is 0 because no toggles are listed, and the single high-risk
  // extension brings its sub-score to 85.
  SettableClock clock;
  // 100, 100, 100, 100 and 90: 98; 0, 85, 100, 100, 90: 75.
  EXPECT_EQ(compute_smart_score(
                clock, inputs_of(Listings().with_toggles(toggles(26, 26)).with_snapshots(1)))
                .overall,
            98u);
  EXPECT_EQ(
      compute_smart_score(
          clock, inputs_of(Listings().with_extensions(extensions_with({"high"})).with_snapshots(1)))
          .overall,
      75u);
}

TEST(SmartScore, ComputedAtIsTakenAfterTheInputs) {
  SettableClock clock;
  SmartScoreInputs inputs = inputs_of(Listings().with_usage(launched({"2026-07-03T00:00:00Z"})));
  // The clock jumps 30 days while the snapshots are read, from 16 December to 15 January. This
  // separates the day used for the stale rule from the instant written as computed_at.
  inputs.snapshots = [&clock] {
    clock.at += hours(24 * 30);
    return std::vector<DriftSnapshotSummary>{};
  };
  const SmartScore score = compute_smart_score(clock, inputs);
  EXPECT_EQ(score.computed_at, "2027-01-15T12:00:00Z");
  // "Today" was read before: 180 rough days then, so not stale.
  EXPECT_EQ(score.subscores[2].score, 100u);
}

}  // namespace
}  // namespace corvantix::health
