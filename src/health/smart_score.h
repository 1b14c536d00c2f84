#pragma once
// The smart score: five sub-scores from 0 to 100 (privacy hardening, browser extensions,
// stale programs, old drivers, drift snapshots) and their mean, computed afresh on every
// call from listings of other subsystems; nothing is stored.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "apps/prefetch_usage.h"
#include "drivers/driver_store.h"
#include "extensions/browser_extensions.h"
#include "health/drift_snapshot.h"
#include "platform/context.h"
#include "privacy/privacy_toggles.h"
#include "wire/record.h"

namespace corvantix::health {

struct SmartSubscore {
  std::string id;
  std::string label;
  std::uint32_t score = 0;
  std::string detail;
  std::string deeplink;
  bool operator==(const SmartSubscore&) const = default;
};

struct SmartScore {
  std::uint32_t overall = 0;
  std::string computed_at;
  std::vector<SmartSubscore> subscores;
  bool operator==(const SmartScore&) const = default;
};

// The five listings, called once each in this order (tests hand in fakes).
struct SmartScoreInputs {
  std::function<std::vector<privacy::PrivacyToggleState>()> privacy;
  std::function<std::vector<extensions::BrowserExtension>()> extensions;
  std::function<std::vector<apps::AppUsage>()> usage;
  std::function<std::vector<drivers::DriverEntry>()> drivers;
  std::function<std::vector<DriftSnapshotSummary>()> snapshots;
};
SmartScoreInputs system_smart_score_inputs(const platform::Context& ctx);

// Stale: the first ten characters of `last_launched` split at "-" into year, month and
// day (a part that is no decimal number counts as 2000, 1 or 1), and the rough day
// number (year - 1970) * 365 + (month - 1) * 30 + day at least 181 days before `today`
// (whole days since 1970-01-01).
bool is_stale_usage(std::string_view last_launched, std::int64_t today);
// Old: the date ends in a four-digit year that lies 3 or more years before `year`.
bool is_old_driver_date(std::string_view date, std::int64_t year);

// "Today" and the current year come from `clock`; computedAt is taken after the inputs.
SmartScore compute_smart_score(const platform::Clock& clock, const SmartScoreInputs& inputs);
SmartScore compute_smart_score(const platform::Context& ctx);

}  // namespace corvantix::health

namespace corvantix::wire {

template <>
struct Record<health::SmartSubscore> {
  using S = health::SmartSubscore;
  static constexpr std::string_view name = "SmartSubscore";
  static constexpr auto fields =
      std::make_tuple(field("id", &S::id), field("label", &S::label), field("score", &S::score),
                      field("detail", &S::detail), field("deeplink", &S::deeplink));
};

template <>
struct Record<health::SmartScore> {
  using S = health::SmartScore;
  static constexpr std::string_view name = "SmartScore";
  static constexpr auto fields =
      std::make_tuple(field("overall", &S::overall), field("computedAt", &S::computed_at),
                      field("subscores", &S::subscores));
};

}  // namespace corvantix::wire
