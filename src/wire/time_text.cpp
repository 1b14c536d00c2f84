/*
 * Turns UTC time points into RFC 3339 texts and back. Writing splits the nanosecond count into
 * days, second of day and fraction, has civil_from_days name the date, and fills a buffer the
 * caller holds, so the returned view lives no longer than that buffer. Reading makes one forward
 * pass with TimeText, checks the shape before the ranges, and gets back to a count through
 * days_from_civil. decode_time puts parse_time behind a check for a JSON string.
 */
#include "wire/time_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

namespace corvantix::wire {

// Howard Hinnant's algorithms: eras of 400 years, March-based years so the leap day
// comes last.
long long days_from_civil(long long year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  // Division truncates toward zero, so a negative year is moved down first to get the floor: year
  // -1 gives era -1 and a year of era of 399.
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const auto yoe = static_cast<unsigned>(year - era * 400);
  // Months count from March = 0, and (153 * m + 2) / 5 gives the days before each: 0, 31, 61 for
  // March, April, May. For 1970-01-01 the year becomes 1969, doy 306 and doe 135080; with 4 eras
  // of 146097 days that makes 719468, so the result is 0.
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

CivilDate civil_from_days(long long days) {
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  // Takes the leap days out so that dividing by 365 gives the year. The last term counts on an
  // era's final day alone: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give
  // 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = static_cast<long long>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// Writes `value` as exactly `width` decimal digits, zero-padded.
char* put_digits(char* at, unsigned value, int width) {
  // Filled from the last digit back; digits beyond `width` would be dropped, so the caller keeps
  // `value` short enough.
  for (int k = width - 1; k >= 0; --k) {
    at[k] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return at + width;
}

// Digits by hand rather than through snprintf: a scan reply holds two times per item.
std::string_view format_time(TimePoint t, std::string_view zone, TimeTextBuffer& buffer) {
  const std::int64_t ns = t.time_since_epoch().count();
  std::int64_t secs = ns / kNanosPerSecond;
  std::int64_t nanos = ns % kNanosPerSecond;
  // Remainders are negative before 1970 and are made positive by borrowing from the next unit. One
  // nanosecond before 1970 gives secs 0 and nanos -1, which become -1 and 999999999; the day split
  // then makes that day -1, second 86399.
  if (nanos < 0) {
    nanos += kNanosPerSecond;
    --secs;
  }
  std::int64_t days = secs / 86400;
  std::int64_t sod = secs % 86400;
  if (sod < 0) {
    sod += 86400;
    --days;
  }
  const CivilDate date = civil_from_days(days);
  char* const begin = buffer.bytes.data();
  char* at = begin;
  if (date.year >= 0 && date.year <= 9999) {
    at = put_digits(at, static_cast<unsigned>(date.year), 4);
  } else {
    char year[24];
    const int n = std::snprintf(year, sizeof year, "%04lld", date.year);
    std::memcpy(at, year, static_cast<std::size_t>(n));
    at += n;
  }
  *at++ = '-';
  at = put_digits(at, date.month, 2);
  *at++ = '-';
  at = put_digits(at, date.day, 2);
  *at++ = 'T';
  at = put_digits(at, static_cast<unsigned>(sod / 3600), 2);
  *at++ = ':';
  at = put_digits(at, static_cast<unsigned>(sod / 60 % 60), 2);
  *at++ = ':';
  at = put_digits(at, static_cast<unsigned>(sod % 60), 2);
  if (nanos != 0) {
    *at++ = '.';
    // The coarser unit is tested first, since a multiple of a million is also one of a thousand:
    // 120000000 gives .120, 1500000 gives .001500 and 1500 gives .000001500.
    if (nanos % 1'000'000 == 0) {
      at = put_digits(at, static_cast<unsigned>(nanos / 1'000'000), 3);
    } else if (nanos % 1000 == 0) {
      at = put_digits(at, static_cast<unsigned>(nanos / 1000), 6);
    } else {
      at = put_digits(at, static_cast<unsigned>(nanos), 9);
    }
  }
  std::memcpy(at, zone.data(), zone.size());
  at += zone.size();
  return {begin, static_cast<std::size_t>(at - begin)};
}

bool is_leap(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned days_in_month(long long year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// Reads the text left to right; the first problem decides the message.
class TimeText {
 public:
  explicit TimeText(std::string_view s) : s_(s) {}

  // After a failure `out` holds only the digits read so far, so it counts only when this returns
  // true.
  bool digits(int count, int& out) {
    out = 0;
    for (int k = 0; k < count; ++k) {
      if (i_ >= s_.size()) return fail("premature end of input");
      char c = s_[i_];
      if (c < '0' || c > '9') return fail("input contains invalid characters");
      out = out * 10 + (c - '0');
      ++i_;
    }
    return true;
  }

  // Consumes one character, which may be any of `choices`, not the whole string of them.
  bool literal(std::string_view choices) {
    if (i_ >= s_.size()) return fail("premature end of input");
    if (choices.find(s_[i_]) == std::string_view::npos) {
      return fail("input contains invalid characters");
    }
    ++i_;
    return true;
  }

  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }
  bool at_digit() const { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; }
  // Has no bounds check: call it only after at() or at_digit() returned true.
  char take() { return s_[i_++]; }
  bool done() const { return i_ >= s_.size(); }

  bool fail(const char* message) {
    error_ = message;
    return false;
  }
  const std::string& error() const { return error_; }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
  std::string error_;
};

}  // namespace

std::string_view format_time_z(TimePoint t, TimeTextBuffer& buffer) {
  return format_time(t, "Z", buffer);
}

std::string format_time_z(TimePoint t) {
  TimeTextBuffer buffer;
  return std::string(format_time(t, "Z", buffer));
}

std::string format_time_offset(TimePoint t) {
  TimeTextBuffer buffer;
  return std::string(format_time(t, "+00:00", buffer));
}

Result<TimePoint> parse_time(std::string_view text) {
  TimeText in(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const bool shape = in.digits(4, year) && in.literal("-") && in.digits(2, month) &&
                     in.literal("-") && in.digits(2, day) && in.literal("Tt ") &&
                     in.digits(2, hour) && in.literal(":") && in.digits(2, minute) &&
                     in.literal(":") && in.digits(2, second);
  if (!shape) return make_error(in.error());
  std::int64_t nanos = 0;
  if (in.at('.')) {
    in.take();
    if (!in.at_digit()) {
      return make_error(in.done() ? "premature end of input" : "input contains invalid characters");
    }
    int used = 0;
    while (in.at_digit()) {
      int d = in.take() - '0';
      // Digits past the ninth are still consumed, so that the zone comes next, but they are cut
      // off without rounding.
      if (used < 9) {
        nanos = nanos * 10 + d;
        ++used;
      }
    }
    // Scales a short fraction to nanoseconds: .12 is 12 after two digits, and seven more factors
    // of ten make it 120000000.
    for (; used < 9; ++used) nanos *= 10;
  }
  int offset_minutes = 0;
  if (in.at('Z') || in.at('z')) {
    in.take();
  } else {
    if (!in.at('+') && !in.at('-')) {
      return make_error(in.done() ? "premature end of input" : "input contains invalid characters");
    }
    const bool negative = in.take() == '-';
    int oh = 0, om = 0;
    if (!(in.digits(2, oh) && in.literal(":") && in.digits(2, om))) return make_error(in.error());
    if (oh > 23 || om > 59) return make_error("input is out of range");
    offset_minutes = (oh * 60 + om) * (negative ? -1 : 1);
  }
  if (!in.done()) return make_error("trailing input");
  // The month is tested before days_in_month uses it as a table index. A second of 60 is refused,
  // so leap seconds do not parse.
  if (month < 1 || month > 12 || day < 1 ||
      static_cast<unsigned>(day) > days_in_month(year, static_cast<unsigned>(month)) || hour > 23 ||
      minute > 59 || second > 59) {
    return make_error("input is out of range");
  }
  const long long days =
      days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // Local time minus its offset is UTC: 18:00 at +05:30 has an offset of 330 minutes and becomes
  // 12:30.
  const long long secs = days * 86400 + hour * 3600 + minute * 60 + second - offset_minutes * 60LL;
  // The nanosecond clock reaches about 292 years either side of 1970.
  constexpr long long kLimit = INT64_MAX / kNanosPerSecond - 1;
  // The limit stops short of the full range, which leaves room to add up to 999999999 nanoseconds
  // without overflow.
  if (secs > kLimit || secs < -kLimit) return make_error("input is out of range");
  return TimePoint(std::chrono::nanoseconds(secs * kNanosPerSecond + nanos));
}

namespace detail {

bool decode_time(const Json& v, TimePoint& out, DecodeError& err) {
  if (!v.is_string()) return fail_type(v, "a formatted date and time string", err);
  Result<TimePoint> parsed = parse_time(v.get_ref<const std::string&>());
  if (!parsed) {
    err.message = parsed.error();
    return false;
  }
  out = *parsed;
  return true;
}

}  // namespace detail

}  // namespace corvantix::wire
