/*
 * Turns a seven-field cron text into sets of allowed values and searches those sets for the next
 * matching local time. parse_cron splits the text with cron_words; parse_field marks a field's
 * values in a vector indexed by value, and the marks are copied into the bitsets of
 * CronExpression. next_cron_firing then walks from year down to second, dropping a year, month or
 * day that is not in its set before it looks at anything smaller, and asks the clock only about a
 * complete match.
 */
#include "pipelines/cron.h"

#include <array>
#include <string>
#include <vector>

#include "core/text.h"
#include "core/unicode_class.h"
#include "wire/time_text.h"

namespace corvantix::pipelines {

namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr std::array<std::string_view, 7> kDayNames = {"SUN", "MON", "TUE", "WED",
                                                       "THU", "FRI", "SAT"};

struct FieldRule {
  int min;
  int max;
  const std::string_view* names = nullptr;  // names[i] stands for min + i
  std::size_t name_count = 0;
};

// Empty pieces are kept: "1,,2" gives "1", "" and "2", and value_of refuses the empty one and with
// it the whole field.
std::vector<std::string_view> split_on(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    out.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// Digits only, without a sign. At most nine of them keep the value within an int and leave
// parse_field room to add a step to a field value without overflow.
std::optional<int> number(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A number is tried before the names, and the range check applies to both. "mar" has index 2 in
// kMonthNames, so it gives 1 + 2 = 3.
std::optional<int> value_of(std::string_view text, const FieldRule& rule) {
  std::optional<int> v = number(text);
  if (!v && rule.names != nullptr) {
    for (std::size_t i = 0; i < rule.name_count; ++i) {
      if (eq_ignore_ascii_case(text, rule.names[i])) v = rule.min + static_cast<int>(i);
    }
  }
  if (!v || *v < rule.min || *v > rule.max) return std::nullopt;
  return v;
}

// Marks the values of one field in `out` (indexed by value); false when refused.
bool parse_field(std::string_view text, const FieldRule& rule, std::vector<bool>& out) {
  out.assign(static_cast<std::size_t>(rule.max) + 1, false);
  for (std::string_view item : split_on(text, ',')) {
    std::string_view range = item;
    int step = 1;
    const std::size_t slash = item.find('/');
    if (slash != std::string_view::npos) {
      std::optional<int> s = number(item.substr(slash + 1));
      // A step of 0 would keep the marking loop below from ending.
      if (!s || *s == 0) return false;
      step = *s;
      range = item.substr(0, slash);
    }
    int first = 0;
    int last = 0;
    if (range == "*") {
      first = rule.min;
      last = rule.max;
    } else if (const std::size_t dash = range.find('-'); dash != std::string_view::npos) {
      std::optional<int> a = value_of(range.substr(0, dash), rule);
      std::optional<int> b = value_of(range.substr(dash + 1), rule);
      // Ranges do not wrap around: "FRI-MON" is 5 to 1 and is refused, and so is "FRI-SUN", since
      // the name SUN is 0. "5-7" does reach Sunday.
      if (!a || !b || *a > *b) return false;
      first = *a;
      last = *b;
    } else {
      std::optional<int> a = value_of(range, rule);
      if (!a) return false;
      first = *a;
      // "a/n" runs from a to the end of the field.
      last = slash != std::string_view::npos ? rule.max : *a;
    }
    // In minutes, "10/20" marks 10, 30 and 50, and "5-10/2" marks 5, 7 and 9. The items of a list
    // add to the same marks, so they may overlap.
    for (int v = first; v <= last; v += step) out[static_cast<std::size_t>(v)] = true;
  }
  return true;
}

// Bit v stands for the value v.
template <std::size_t N>
bool parse_into(std::string_view text, const FieldRule& rule, std::bitset<N>& bits) {
  std::vector<bool> marks;
  if (!parse_field(text, rule, marks)) return false;
  for (std::size_t v = 0; v < marks.size(); ++v) {
    if (marks[v]) bits.set(v);
  }
  return true;
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// Rounds toward minus infinity where `/` rounds toward zero: -1 / 86400 is 0, but the last second
// before 1970 belongs to day -1, as second 86399 of it.
long long floor_div(long long a, long long b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

std::vector<std::string> cron_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char32_t cp : chars_to_vec(text)) {
    if (is_white_space(cp)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      append_utf8(word, cp);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::optional<CronExpression> parse_cron(std::string_view seven_fields) {
  const std::vector<std::string> words = cron_words(seven_fields);
  if (words.size() != 7) return std::nullopt;

  CronExpression cron;
  const FieldRule seconds{0, 59};
  const FieldRule minutes{0, 59};
  const FieldRule hours{0, 23};
  const FieldRule days{1, 31};
  const FieldRule months{1, 12, kMonthNames.data(), kMonthNames.size()};
  const FieldRule weekdays{0, 7, kDayNames.data(), kDayNames.size()};
  const FieldRule years{kCronFirstYear, kCronLastYear};
  if (!parse_into(words[0], seconds, cron.seconds) ||
      !parse_into(words[1], minutes, cron.minutes) || !parse_into(words[2], hours, cron.hours) ||
      !parse_into(words[3], days, cron.days_of_month) ||
      !parse_into(words[4], months, cron.months)) {
    return std::nullopt;
  }
  std::vector<bool> marks;
  // Day of week needs marks of its own because 0..7 is eight values and the bitset holds seven:
  // "5-7" marks 5, 6 and 7 and sets Friday, Saturday and Sunday.
  if (!parse_field(words[5], weekdays, marks)) return std::nullopt;
  for (std::size_t d = 0; d < marks.size(); ++d) {
    if (marks[d]) cron.days_of_week.set(d % 7);  // 7 is Sunday too
  }
  std::vector<bool> year_marks;
  if (!parse_field(words[6], years, year_marks)) return std::nullopt;
  for (int y = kCronFirstYear; y <= kCronLastYear; ++y) {
    // The marks are indexed by the year itself, the bitset by its distance from kCronFirstYear:
    // 2024 is bit 54.
    if (year_marks[static_cast<std::size_t>(y)]) {
      cron.years.set(static_cast<std::size_t>(y - kCronFirstYear));
    }
  }
  return cron;
}

std::optional<platform::TimePoint> next_cron_firing(const CronExpression& cron,
                                                    const platform::Clock& clock,
                                                    platform::TimePoint after) {
  // Wall-clock times are walked as a plain count of local seconds, from the whole
  // second that follows `after`.
  const platform::LocalTime now = clock.to_local(after);
  // The added second may carry into larger units: 31 December 23:59:59 becomes 1 January 00:00:00
  // of the next year when the count is split again below.
  const long long begin = wire::days_from_civil(now.year, static_cast<unsigned>(now.month),
                                                static_cast<unsigned>(now.day)) *
                              86400 +
                          now.hour * 3600 + now.minute * 60 + now.second + 1;
  const long long begin_day = floor_div(begin, 86400);
  const long long sod = begin - begin_day * 86400;
  const wire::CivilDate date = wire::civil_from_days(begin_day);
  const int sy = static_cast<int>(date.year);
  const int smo = static_cast<int>(date.month);
  const int sd = static_cast<int>(date.day);
  const int sh = static_cast<int>(sod / 3600);
  const int smi = static_cast<int>(sod / 60 % 60);
  const int ss = static_cast<int>(sod % 60);

  for (int y = std::max(sy, kCronFirstYear); y <= kCronLastYear; ++y) {
    if (!cron.years[static_cast<std::size_t>(y - kCronFirstYear)]) continue;
    // The start's month, day, hour, minute and second bound the search only while every larger
    // unit still equals the start's. From 10 May 14:30, hour 9 is not tried on 10 May but is on 11
    // May, where d0 is false and h begins at 0.
    const bool y0 = y == sy;
    for (int mo = y0 ? smo : 1; mo <= 12; ++mo) {
      if (!cron.months[static_cast<std::size_t>(mo)]) continue;
      const bool mo0 = y0 && mo == smo;
      for (int d = mo0 ? sd : 1; d <= days_in_month(y, mo); ++d) {
        if (!cron.days_of_month[static_cast<std::size_t>(d)]) continue;
        const long long day_number =
            wire::days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
        // day_number % 7 lies between -6 and 6, so adding 11 keeps the sum positive and puts day 0
        // on 11 % 7 = 4, Thursday.
        const int weekday = static_cast<int>(((day_number % 7) + 11) % 7);  // 1970-01-01: Thu
        if (!cron.days_of_week[static_cast<std::size_t>(weekday)]) continue;
        const bool d0 = mo0 && d == sd;
        for (int h = d0 ? sh : 0; h < 24; ++h) {
          if (!cron.hours[static_cast<std::size_t>(h)]) continue;
          const bool h0 = d0 && h == sh;
          for (int mi = h0 ? smi : 0; mi < 60; ++mi) {
            if (!cron.minutes[static_cast<std::size_t>(mi)]) continue;
            const bool mi0 = h0 && mi == smi;
            for (int s = mi0 ? ss : 0; s < 60; ++s) {
              if (!cron.seconds[static_cast<std::size_t>(s)]) continue;
              platform::LocalTime wanted;
              wanted.year = y;
              wanted.month = mo;
              wanted.day = d;
              wanted.hour = h;
              wanted.minute = mi;
              wanted.second = s;
              wanted.weekday = weekday;
              const platform::TimePoint at = clock.from_local(wanted);
              // The round trip exposes a local time that a clock change skipped: it reads back as
              // a different one.
              const platform::LocalTime shown = clock.to_local(at);
              const bool exists = shown.year == y && shown.month == mo && shown.day == d &&
                                  shown.hour == h && shown.minute == mi && shown.second == s;
              // When `after` is 01:10 in the second pass of a repeated hour, 01:30 maps to the
              // first pass, which is already over, and is passed by.
              if (exists && at > after) return at;
            }
          }
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace corvantix::pipelines
