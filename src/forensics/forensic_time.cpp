/*
 * Converts instants between seconds plus nanoseconds and RFC 3339 text. Parsing runs a Scanner
 * over the text, checks the fields, turns the date into days and leaves the last range check to
 * from_parts; writing splits the seconds into a day and a time of day again. A leap second is held
 * as second 59 with a billion or more nanoseconds, a form that parsing, writing and from_parts all
 * rely on. Division rounds down, so that instants before 1970 fall on the right day.
 */
#include "forensics/forensic_time.h"

#include <cstdio>
#include <limits>

#include "wire/time_text.h"

namespace corvantix::forensics {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// Rounds down where C++ division cuts towards zero: -1 / 86400 gives 0 with remainder -1, the
// signs differ, and q becomes -1. b must not be 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// For a positive b the result lies in 0..b-1: -1 and 86400 give -1 + 86400 = 86399, the last
// second of the day before.
std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

std::int64_t first_second_of_year(long long year) {
  return wire::days_from_civil(year, 1, 1) * 86400;
}

// Holds for negative years too, as a remainder of zero has no sign: -4 is a leap year, -100 is
// not.
bool is_leap_year(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, as it indexes the table.
unsigned days_in_month(long long year, int month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// The upper bound is the first second after kMaxYear, hence the strict comparison.
bool in_range(std::int64_t seconds) {
  return seconds >= first_second_of_year(UtcTime::kMinYear) &&
         seconds < first_second_of_year(UtcTime::kMaxYear + 1);
}

bool is_json_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Left to right; the first problem decides the message.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  // Takes exactly `count` digits: with a count of 2, "3-" fails at the "-". After a failure `out`
  // holds only the digits read so far.
  bool digits(int count, int& out) {
    out = 0;
    for (int k = 0; k < count; ++k) {
      if (done()) return fail("premature end of input");
      if (!at_digit()) return fail("input contains invalid characters");
      out = out * 10 + (s_[i_++] - '0');
    }
    return true;
  }

  // Takes one character, which may be any of `choices`, so "Tt " stands for three separators and
  // not for a word.
  bool literal(std::string_view choices) {
    if (done()) return fail("premature end of input");
    if (choices.find(s_[i_]) == std::string_view::npos) {
      return fail("input contains invalid characters");
    }
    ++i_;
    return true;
  }

  // Four digits, or a sign and four to six digits.
  bool year(long long& out) {
    bool negative = false;
    if (at('+') || at('-')) {
      negative = s_[i_++] == '-';
      int width = 0;
      out = 0;
      while (at_digit()) {
        // Keeps the year far from overflow. The width counts leading zeros, so "+0002024" is
        // refused for its seventh digit.
        if (++width > 6) return fail("input is out of range");
        out = out * 10 + (s_[i_++] - '0');
      }
      if (width < 4)
        return fail(done() ? "premature end of input" : "input contains invalid characters");
      if (negative) out = -out;
      return true;
    }
    int y = 0;
    if (!digits(4, y)) return false;
    out = y;
    return true;
  }

  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }
  bool at_digit() const { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; }
  // `word` must be in upper case, as only the text's letters are folded. Nothing is consumed; the
  // caller skips the word itself.
  bool at_ci(std::string_view word) const {
    if (s_.size() - i_ < word.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k) {
      char c = s_[i_ + k];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != word[k]) return false;
    }
    return true;
  }
  void skip(std::size_t n) { i_ += n; }
  // Has no bounds check: call it only after at or at_digit has answered true.
  char take() { return s_[i_++]; }
  bool done() const { return i_ >= s_.size(); }
  void skip_space() {
    while (i_ < s_.size() && is_json_white(s_[i_])) ++i_;
  }

  // Answers false so that a check can return it directly and end the chain of && that called it.
  bool fail(const char* message) {
    error_ = message;
    return false;
  }
  const char* error() const { return error_; }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
  const char* error_ = "";
};

}  // namespace

Result<UtcTime> UtcTime::from_parts(std::int64_t seconds, std::uint32_t nanos) {
  if (nanos >= 2 * kNanosPerSecond) return make_error("input is out of range");
  // Only the 59th second of a minute can hold a leap second: 1'500'000'000 nanos go with seconds
  // 59 but not with 58. floor_mod keeps this right before 1970, where -1 gives 59.
  if (nanos >= kNanosPerSecond && floor_mod(seconds, 60) != 59) {
    return make_error("input is out of range");
  }
  if (!in_range(seconds)) return make_error("input is out of range");
  return UtcTime(seconds, nanos);
}

// Needs no range check, as 64 bits of nanoseconds reach only about 292 years to either side of
// 1970. -1 becomes second -1 with 999'999'999 nanos.
UtcTime UtcTime::from_unix_nanos(std::int64_t nanos) {
  return UtcTime(floor_div(nanos, kNanosPerSecond),
                 static_cast<std::uint32_t>(floor_mod(nanos, kNanosPerSecond)));
}

UtcTime UtcTime::from_system(std::chrono::system_clock::time_point t) {
  return from_unix_nanos(
      std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
}

std::int64_t nanos_between(UtcTime earlier, UtcTime later) {
  // Floating point, because the full range of years does not fit 64 bits of nanoseconds.
  const long double span =
      (static_cast<long double>(later.seconds()) - static_cast<long double>(earlier.seconds())) *
          kNanosPerSecond +
      (static_cast<long double>(later.nanos()) - static_cast<long double>(earlier.nanos()));
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // Clamped before the cast, which is undefined for a value out of range. kMax may round up to
  // 2^63 as a long double, and >= still catches that.
  if (span >= static_cast<long double>(kMax)) return kMax;
  if (span <= static_cast<long double>(kMin)) return kMin;
  return static_cast<std::int64_t>(span);
}

void append_forensic_time(std::string& out, UtcTime t) {
  const std::int64_t days = floor_div(t.seconds(), 86400);
  const std::int64_t sod = floor_mod(t.seconds(), 86400);
  std::uint32_t nanos = t.nanos();
  int second = static_cast<int>(sod % 60);
  // Second 59 with 1'500'000'000 nanos is written as second 60 with the fraction .500.
  if (nanos >= kNanosPerSecond) {  // inside a leap second
    nanos -= static_cast<std::uint32_t>(kNanosPerSecond);
    ++second;
  }
  const wire::CivilDate date = wire::civil_from_days(days);
  char buf[48];
  int n = 0;
  if (date.year >= 0 && date.year <= 9999) {
    n = std::snprintf(buf, sizeof buf, "%04lld", date.year);
  } else {
    // The width of 5 includes the sign, so -1 gives "-0001". The sign is needed to read the text
    // back: Scanner::year takes more than four digits only after one.
    n = std::snprintf(buf, sizeof buf, "%+05lld", date.year);
  }
  out.append(buf, static_cast<std::size_t>(n));
  n = std::snprintf(buf, sizeof buf, "-%02u-%02uT%02d:%02d:%02d", date.month, date.day,
                    static_cast<int>(sod / 3600), static_cast<int>(sod / 60 % 60), second);
  out.append(buf, static_cast<std::size_t>(n));
  // Picks the shortest of the three widths that loses nothing: 250'000'000 gives .250, 250'000
  // gives .000250 and 1'500 gives .000001500.
  if (nanos != 0) {
    if (nanos % 1'000'000 == 0) {
      n = std::snprintf(buf, sizeof buf, ".%03u", nanos / 1'000'000);
    } else if (nanos % 1000 == 0) {
      n = std::snprintf(buf, sizeof buf, ".%06u", nanos / 1000);
    } else {
      n = std::snprintf(buf, sizeof buf, ".%09u", nanos);
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  out.push_back('Z');
}

std::string format_forensic_time(UtcTime t) {
  std::string out;
  append_forensic_time(out, t);
  return out;
}

Result<UtcTime> parse_forensic_time(std::string_view text) {
  Scanner in(text);
  long long year = 0;
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Each step runs only if the one before it succeeded, so in.error() is about the leftmost
  // problem.
  const bool shape = in.year(year) && in.literal("-") && in.digits(2, month) && in.literal("-") &&
                     in.digits(2, day) && in.literal("Tt ") && in.digits(2, hour) &&
                     in.literal(":") && in.digits(2, minute) && in.literal(":") &&
                     in.digits(2, second);
  if (!shape) return make_error(in.error());
  std::uint32_t nanos = 0;
  if (in.at('.')) {
    in.take();
    if (!in.at_digit()) {
      return make_error(in.done() ? "premature end of input" : "input contains invalid characters");
    }
    int used = 0;
    while (in.at_digit()) {
      const int d = in.take() - '0';
      // Digits after the ninth are consumed but dropped, so the fraction is cut and not rounded.
      if (used < 9) {
        nanos = nanos * 10 + static_cast<std::uint32_t>(d);
        ++used;
      }
    }
    // Scales a short fraction: ".25" leaves nanos at 25 and used at 2, and seven more tens make
    // 250'000'000.
    for (; used < 9; ++used) nanos *= 10;
  }
  in.skip_space();
  int offset_minutes = 0;
  if (in.at('Z') || in.at('z')) {
    in.take();
  } else if (in.at_ci("UTC")) {
    in.skip(3);
  } else {
    if (!in.at('+') && !in.at('-')) {
      return make_error(in.done() ? "premature end of input" : "input contains invalid characters");
    }
    const bool negative = in.take() == '-';
    int oh = 0, om = 0;
    if (!(in.digits(2, oh) && in.literal(":") && in.digits(2, om))) return make_error(in.error());
    if (oh > 23 || om > 59) return make_error("input is out of range");
    // "+02:00" gives 120 and "-05:30" gives -330.
    offset_minutes = (oh * 60 + om) * (negative ? -1 : 1);
  }
  in.skip_space();
  if (!in.done()) return make_error("trailing input");
  // The month is tested before days_in_month uses it as an index; keep that order.
  if (year < UtcTime::kMinYear || year > UtcTime::kMaxYear || month < 1 || month > 12 || day < 1 ||
      static_cast<unsigned>(day) > days_in_month(year, month) || hour > 23 || minute > 59 ||
      second > 60) {
    return make_error("input is out of range");
  }
  // Offsets are whole minutes, so the second is still 59 after the shift to UTC and from_parts
  // accepts the extra billion.
  if (second == 60) {  // a leap second: the 59th second with a second billion of nanos
    second = 59;
    nanos += static_cast<std::uint32_t>(kNanosPerSecond);
  }
  const std::int64_t days =
      wire::days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  // The offset is subtracted to get UTC: 01:00 at +02:00 is 3600 - 7200 = -3600, which is 23:00 of
  // the day before. This can carry a date past the first or last year, so from_parts checks the
  // range again.
  const std::int64_t seconds =
      days * 86400 + hour * 3600 + minute * 60 + second - std::int64_t{offset_minutes} * 60;
  return UtcTime::from_parts(seconds, nanos);
}

}  // namespace corvantix::forensics
