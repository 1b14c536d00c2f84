/*
 * Checks a cron text and turns it into a daily, weekly or monthly schedule. cron_to_schedule
 * widens five or six fields to seven and has parse_cron accept or refuse the whole text before
 * exact_shape looks at the original words. When exact_shape finds no fixed form, the time of day
 * comes from next_cron_firing, so the same text can give different schedules at different moments.
 */
#include "pipelines/cron_reduction.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "pipelines/cron.h"

namespace corvantix::pipelines {

namespace {

// An optional "+" and decimal digits, at most 255.
std::optional<int> plain_u8(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Tested after each digit, so a long run of digits stops before the value can overflow.
    if (value > 255) return std::nullopt;
  }
  return value;
}

// The day-of-week field as a plain list of days: three-letter names and single digits
// (7 is Sunday); ranges, steps and anything else are left out.
std::vector<std::uint8_t> weekday_list(std::string_view field) {
  static constexpr std::string_view kNames[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
  std::vector<std::uint8_t> days;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = field.find(',', start);
    const std::string_view raw =
        field.substr(start, comma == std::string_view::npos ? comma : comma - start);
    const std::string item(trim_ascii(raw));
    std::optional<std::uint8_t> day;
    if (item.size() == 1 && item[0] >= '0' && item[0] <= '7') {
      day = static_cast<std::uint8_t>((item[0] - '0') % 7);
    } else {
      for (std::uint8_t d = 0; d < 7; ++d) {
        if (eq_ignore_ascii_case(item, kNames[d])) day = d;
      }
    }
    // 0 and 7 both arrive here as 0, and a day met twice is kept once: "7,mon,0" ends as 0 and 1.
    if (day && std::find(days.begin(), days.end(), *day) == days.end()) days.push_back(*day);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  std::sort(days.begin(), days.end());
  return days;
}

std::optional<PipelineSchedule> exact_shape(const std::vector<std::string>& words) {
  // Five words begin with the minute; six and seven with seconds.
  const std::size_t first = words.size() == 5 ? 0 : 1;
  const std::optional<int> minute = plain_u8(words[first]);
  const std::optional<int> hour = plain_u8(words[first + 1]);
  if (!minute || !hour || *minute > 59 || *hour > 23) return std::nullopt;
  const std::string_view dom = words[first + 2];
  const std::string_view dow = words[first + 4];
  const auto h = static_cast<std::uint8_t>(*hour);
  const auto m = static_cast<std::uint8_t>(*minute);
  if (dom == "*" && dow == "*") return PipelineSchedule{PipelineSchedule::Daily{h, m}};
  if (dom == "*") {
    std::vector<std::uint8_t> days = weekday_list(dow);
    if (days.empty()) return std::nullopt;
    return PipelineSchedule{PipelineSchedule::Weekly{h, m, std::move(days)}};
  }
  if (dow == "*") {
    const std::optional<int> day = plain_u8(dom);
    // Days 29 to 31 are missing from some months, so they get no monthly schedule here.
    if (day && *day >= 1 && *day <= 28) {
      return PipelineSchedule{PipelineSchedule::Monthly{h, m, static_cast<std::uint8_t>(*day)}};
    }
  }
  return std::nullopt;
}

}  // namespace

Result<PipelineSchedule> cron_to_schedule(std::string_view expression,
                                          const platform::Clock& clock) {
  const std::string trimmed = trim_unicode(expression);
  if (trimmed.empty()) return make_error("cron expression is empty");
  const std::vector<std::string> words = cron_words(trimmed);
  if (words.size() < 5 || words.size() > 7) {
    return make_error("expected 5, 6, or 7 cron fields, got " + std::to_string(words.size()));
  }
  std::string seven = trimmed;
  if (words.size() == 5) seven = "0 " + trimmed + " *";
  if (words.size() == 6) seven = trimmed + " *";
  const std::optional<CronExpression> cron = parse_cron(seven);
  if (!cron) {
    return make_error("invalid cron expression: Invalid expression: Invalid cron expression.");
  }
  if (std::optional<PipelineSchedule> exact = exact_shape(words)) return *exact;

  const platform::TimePoint now = clock.now();
  const std::optional<platform::TimePoint> next = next_cron_firing(*cron, clock, now);
  if (!next) return make_error("cron expression produced no upcoming firings");
  const platform::LocalTime local = clock.to_local(*next);
  return PipelineSchedule{PipelineSchedule::Daily{static_cast<std::uint8_t>(local.hour),
                                                  static_cast<std::uint8_t>(local.minute)}};
}

}  // namespace corvantix::pipelines
