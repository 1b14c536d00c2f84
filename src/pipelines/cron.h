#pragma once
// Cron expressions of seven fields: seconds, minutes, hours, day of month, month, day of
// week and year. Each field is "*" or a comma list of items; an item is a value or a
// range "a-b", either optionally followed by a step "/n" ("*/n" and "a/n" step from
// the value to the field's end). Months take the names JAN..DEC, days of week SUN..SAT
// (any letter case) or 0..7 with both 0 and 7 Sunday. A firing must match every field,
// the two day fields included.
#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace corvantix::pipelines {

inline constexpr int kCronFirstYear = 1970;
inline constexpr int kCronLastYear = 2099;

struct CronExpression {
  std::bitset<60> seconds;
  std::bitset<60> minutes;
  std::bitset<24> hours;
  std::bitset<32> days_of_month;  // 1..31
  std::bitset<13> months;         // 1..12
  std::bitset<7> days_of_week;    // 0 = Sunday
  std::bitset<kCronLastYear - kCronFirstYear + 1> years;
};

// The fields of a cron text: the pieces between runs of Unicode white space (a no-break
// or em space between two fields separates them as a blank does).
std::vector<std::string> cron_words(std::string_view text);

// None when the text is not seven fields or a field is refused (a value outside its
// range, a step of 0, a range that runs backwards, an unknown name).
std::optional<CronExpression> parse_cron(std::string_view seven_fields);

// The first firing strictly after `after`, searched in local time through the clock:
// a local time that does not exist (skipped by a daylight-saving change) never fires,
// and one that exists twice fires once, at its earlier instant. None when nothing
// fires before the end of the last year.
std::optional<platform::TimePoint> next_cron_firing(const CronExpression& cron,
                                                    const platform::Clock& clock,
                                                    platform::TimePoint after);

}  // namespace corvantix::pipelines
