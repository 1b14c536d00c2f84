/*
 * Rates five areas of the system and averages them into one score. compute_smart_score calls each
 * listing in SmartScoreInputs, reduces it to a count and appends a sub-score with a readable
 * detail and a deeplink. The extension, app and driver areas lose a fixed number of points per bad
 * item, while privacy is a percentage and drift knows just two values. The clock is read once at
 * the start, so the stale and old checks share the same day, and again for the final stamp.
 */
#include "health/smart_score.h"

#include <memory>
#include <optional>

#include "core/text.h"
#include "health/utc_stamp.h"
#include "wire/time_text.h"

namespace corvantix::health {

namespace {

// A part of the date: ASCII digits only (at most ten, so it fits).
std::optional<std::int64_t> score_decimal(std::string_view text) {
  // An empty part is no number, so the caller's default applies instead of 0.
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// 100 less `step` per counted item, never below 0.
std::uint32_t score_less(std::uint64_t count, std::uint64_t step) {
  // Compared before subtracting, because the unsigned difference would wrap below 0. With step 15,
  // six items leave 10 and seven (105) give 0.
  return step * count > 100 ? 0 : static_cast<std::uint32_t>(100 - step * count);
}

}  // namespace

bool is_stale_usage(std::string_view last_launched, std::int64_t today) {
  std::vector<char32_t> chars = chars_to_vec(last_launched);
  // Text too short to hold a full date, the empty one included, never counts as stale.
  if (chars.size() < 10) return false;
  chars.resize(10);
  const std::vector<std::string> parts = split_collect(string_from_chars(chars), '-');
  if (parts.size() != 3) return false;
  const std::int64_t year = score_decimal(parts[0]).value_or(2000);
  const std::int64_t month = score_decimal(parts[1]).value_or(1);
  const std::int64_t day = score_decimal(parts[2]).value_or(1);
  // Ignores leap days and the 31st days of months, so it drifts from the calendar. "2024-01-15"
  // gives 54 * 365 + 0 + 15 = 19725, where the true day number is 19737; the app turns stale at
  // day 19906, 169 real days after that launch.
  const std::int64_t rough = (year - 1970) * 365 + (month - 1) * 30 + day;
  return today - rough >= 181;
}

bool is_old_driver_date(std::string_view date, std::int64_t year) {
  const std::size_t slash = date.rfind('/');
  // Without a slash the whole text is taken as the year, so "2019" is accepted but "2019-05-01"
  // fails the length test.
  const std::string_view last = slash == std::string_view::npos ? date : date.substr(slash + 1);
  if (last.size() != 4) return false;
  const std::optional<std::int64_t> driver_year = score_decimal(last);
  // A year in the future is not old. For 2025, the year 2022 counts as old, while 2023 and 2026 do
  // not.
  return driver_year && *driver_year <= year && year - *driver_year >= 3;
}

SmartScoreInputs system_smart_score_inputs(const platform::Context& ctx) {
  // The listings keep a reference to `ctx`, so it must outlive the returned inputs. Nothing is
  // read until they are called.
  return {
      [] {
        const std::unique_ptr<platform::Registry> registry = platform::make_system_registry();
        return privacy::read_privacy_toggle_states(*registry);
      },
      [&ctx] { return extensions::scan_browser_extensions(ctx); },
      [&ctx] { return apps::read_prefetch_usage(ctx); },
      [&ctx] { return drivers::query_driver_store(ctx); },
      [&ctx] { return list_drift_snapshots(ctx); },
  };
}

SmartScore compute_smart_score(const platform::Clock& clock, const SmartScoreInputs& inputs) {
  const std::int64_t today = utc_seconds(clock.now()) / 86400;
  const std::int64_t year = wire::civil_from_days(today).year;
  SmartScore out;

  const std::vector<privacy::PrivacyToggleState> toggles = inputs.privacy();
  std::uint64_t hardened = 0;
  for (const privacy::PrivacyToggleState& t : toggles) hardened += t.hardened ? 1 : 0;
  // An empty list counts as one toggle that is not hardened, which avoids dividing by zero and
  // gives the score 0 with "0/1" in the detail.
  const std::uint64_t toggle_count = toggles.empty() ? 1 : toggles.size();
  // In single precision, as the score has always been computed.
  const float share = static_cast<float>(hardened) / static_cast<float>(toggle_count);
  const float percent = share * 100.0f;
  // The cast drops the fraction: 2 of 3 hardened toggles score 66, not 67.
  out.subscores.push_back(
      {"privacy", "Privacy hardening", static_cast<std::uint32_t>(percent),
       std::to_string(hardened) + "/" + std::to_string(toggle_count) + " toggles hardened",
       "privacy"});

  const std::vector<extensions::BrowserExtension> found = inputs.extensions();
  std::uint64_t high = 0;
  for (const extensions::BrowserExtension& e : found) high += e.risk == "high" ? 1 : 0;
  out.subscores.push_back(
      {"extensions", "Browser extensions", score_less(high, 15),
       std::to_string(high) + " high-risk of " + std::to_string(found.size()) + " total",
       "browser-ext"});

  std::uint64_t stale = 0;
  for (const apps::AppUsage& u : inputs.usage()) stale += is_stale_usage(u.last_launched, today);
  out.subscores.push_back({"stale", "Stale apps", score_less(stale, 4),
                           std::to_string(stale) + " app(s) unused 6+ months (Prefetch)",
                           "uninstaller"});

  const std::vector<drivers::DriverEntry> packages = inputs.drivers();
  std::uint64_t old = 0;
  for (const drivers::DriverEntry& d : packages) old += is_old_driver_date(d.date, year);
  out.subscores.push_back(
      {"drivers", "Driver store", score_less(old, 5),
       std::to_string(old) + " old of " + std::to_string(packages.size()) + " total", "drivers"});

  const std::size_t snapshots = inputs.snapshots().size();
  // Only the presence of a snapshot matters; more of them change the detail but not the 90.
  out.subscores.push_back({"drift", "System drift", snapshots >= 1 ? 90u : 70u,
                           snapshots >= 1 ? std::to_string(snapshots) + " snapshot(s) on file"
                                          : std::string("No baseline snapshot yet"),
                           "drift"});

  std::uint32_t sum = 0;
  for (const SmartSubscore& s : out.subscores) sum += s.score;
  // The divisor must equal the number of sub-scores appended above. The division rounds down: 66,
  // 100, 80, 95 and 90 sum to 431 and give 86.
  out.overall = sum / 5;
  out.computed_at = utc_stamp_now(clock);
  return out;
}

SmartScore compute_smart_score(const platform::Context& ctx) {
  return compute_smart_score(*ctx.clock, system_smart_score_inputs(ctx));
}

}  // namespace corvantix::health
