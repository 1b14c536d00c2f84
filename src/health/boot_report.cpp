/*
 * Turns the text printed by a PowerShell script into a boot report. The text is decoded into
 * private records that mirror the script's JSON keys, and these are then moved into the public
 * types, which have their own wire names. The average and the latest boot time are worked out here
 * and not by the script. Text that does not decode gives an empty report.
 */
#include "health/boot_report.h"

#include "common/powershell_runner.h"
#include "health/report_scripts.h"

namespace corvantix::health {

namespace {

// The script's own records, as it prints them.
struct PsBootEvent {
  std::string ts;
  std::uint64_t boot_ms = 0;
  std::uint64_t main_ms = 0;
  std::uint64_t post_ms = 0;
};
struct PsBootDegradation {
  std::string ts;
  std::string category;
  std::string name;
  std::uint64_t impact_ms = 0;
};
struct PsBootWrap {
  std::vector<PsBootEvent> events;
  std::vector<PsBootDegradation> deg;
};

}  // namespace

}  // namespace corvantix::health

namespace corvantix::wire {

template <>
struct Record<health::PsBootEvent> {
  using E = health::PsBootEvent;
  static constexpr std::string_view name = "PsEvent";
  // These names must match the keys the script prints, not those of the public BootEvent.
  static constexpr auto fields =
      std::make_tuple(field("ts", &E::ts), field("bootMs", &E::boot_ms),
                      field("mainMs", &E::main_ms), field("postMs", &E::post_ms));
};
template <>
struct Record<health::PsBootDegradation> {
  using D = health::PsBootDegradation;
  static constexpr std::string_view name = "PsDeg";
  static constexpr auto fields =
      std::make_tuple(field("ts", &D::ts), field("category", &D::category), field("name", &D::name),
                      field("impactMs", &D::impact_ms));
};
template <>
struct Record<health::PsBootWrap> {
  using W = health::PsBootWrap;
  static constexpr std::string_view name = "Wrap";
  static constexpr auto fields =
      std::make_tuple(field("events", &W::events), field("deg", &W::deg));
};

}  // namespace corvantix::wire

namespace corvantix::health {

BootReport parse_boot_report(std::string_view output) {
  auto wrap = wire::decode_text<PsBootWrap>(output);
  if (!wrap) return {};
  BootReport report;
  // Wide enough for any 64-bit boot times the output could carry.
  unsigned __int128 sum = 0;
  for (PsBootEvent& e : wrap->events) {
    report.events.push_back({std::move(e.ts), e.boot_ms, e.main_ms, e.post_ms});
    sum += e.boot_ms;
  }
  for (PsBootDegradation& d : wrap->deg) {
    report.degradations.push_back(
        {std::move(d.ts), std::move(d.category), std::move(d.name), d.impact_ms});
  }
  // Guards the division and front() against an empty list; degradations are kept even then, with
  // both figures left at 0.
  if (!report.events.empty()) {
    // The fraction is dropped: 30000 and 45001 ms add up to 75001 and average 37500.
    report.average_ms = static_cast<std::uint64_t>(sum / report.events.size());
    // The first event listed counts as the latest boot, so this relies on the order in which the
    // script prints them.
    report.last_ms = report.events.front().boot_time_ms;
  }
  return report;
}

BootReport collect_boot_report(const platform::Context& ctx) {
  return parse_boot_report(run_powershell(ctx, boot_report_script()));
}

}  // namespace corvantix::health
