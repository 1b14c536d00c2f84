// Cron expressions of a pipeline's schedule, as the page sends them and pipeline files
// hold them. A parsed expression's next firing lies after the start and matches every
// field; the reduction to a Task Scheduler trigger answers a schedule or one of its
// texts, and never loops (the fixed clock keeps runs reproducible).
#include "pipelines/cron.h"

#include <chrono>

#include "fuzz_input.h"
#include "pipelines/cron_reduction.h"
#include "wire/time_text.h"

using namespace corvantix;

namespace {

// UTC as the local time, fixed at 2026-03-07 17:07:30.
class FixedUtcClock final : public platform::Clock {
 public:
  platform::TimePoint now() const override {
    return std::chrono::sys_days(std::chrono::year(2026) / 3 / 7) + std::chrono::hours(17) +
           std::chrono::minutes(7) + std::chrono::seconds(30);
  }
  platform::LocalTime to_local(platform::TimePoint t) const override {
    using namespace std::chrono;
    const auto day = floor<days>(t);
    const wire::CivilDate date = wire::civil_from_days(day.time_since_epoch().count());
    const auto in_day = duration_cast<seconds>(t - day).count();
    platform::LocalTime out;
    out.year = static_cast<int>(date.year);
    out.month = static_cast<int>(date.month);
    out.day = static_cast<int>(date.day);
    out.hour = static_cast<int>(in_day / 3600);
    out.minute = static_cast<int>(in_day / 60 % 60);
    out.second = static_cast<int>(in_day % 60);
    out.weekday = static_cast<int>(weekday(day).c_encoding());
    return out;
  }
  platform::TimePoint from_local(const platform::LocalTime& l) const override {
    using namespace std::chrono;
    return sys_days(days(wire::days_from_civil(l.year, static_cast<unsigned>(l.month),
                                               static_cast<unsigned>(l.day)))) +
           hours(l.hour) + minutes(l.minute) + seconds(l.second);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzzing::as_text(data, size);
  const FixedUtcClock clock;
  if (auto cron = pipelines::parse_cron(text)) {
    const platform::TimePoint after = clock.now();
    if (auto next = pipelines::next_cron_firing(*cron, clock, after)) {
      if (*next <= after) fuzzing::fail("a firing not after the start", text);
      const platform::LocalTime t = clock.to_local(*next);
      const bool matches = cron->seconds[t.second] && cron->minutes[t.minute] &&
                           cron->hours[t.hour] && cron->days_of_month[t.day] &&
                           cron->months[t.month] && cron->days_of_week[t.weekday] &&
                           cron->years[t.year - pipelines::kCronFirstYear];
      if (!matches) fuzzing::fail("a firing that does not match its fields", text);
    }
  }
  (void)pipelines::cron_to_schedule(text, clock);
  return 0;
}
