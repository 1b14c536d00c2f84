#pragma once
// A clock fixed at one instant whose local time follows a zone of UTC-5 with daylight
// saving (UTC-4) from 2026-03-08 02:00 to 2026-11-01 02:00 local time, as New York
// had it that year; outside 2026 it stays on standard time.
#include <chrono>

#include "platform/clock.h"

namespace corvantix::testing {

class ZoneClock final : public platform::Clock {
 public:
  explicit ZoneClock(platform::TimePoint now) : now_(now) {}

  platform::TimePoint now() const override { return now_; }

  platform::LocalTime to_local(platform::TimePoint t) const override {
    using namespace std::chrono;
    const seconds offset = in_summer(t) ? hours(-4) : hours(-5);
    const auto local = t + offset;
    const auto day = floor<days>(local);
    const year_month_day ymd(day);
    const hh_mm_ss<nanoseconds> hms(duration_cast<nanoseconds>(local - day));
    platform::LocalTime out;
    out.year = static_cast<int>(ymd.year());
    out.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    out.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    out.hour = static_cast<int>(hms.hours().count());
    out.minute = static_cast<int>(hms.minutes().count());
    out.second = static_cast<int>(hms.seconds().count());
    out.weekday = static_cast<int>(weekday(day).c_encoding());
    out.utc_offset_seconds = static_cast<int>(offset.count());
    return out;
  }

  // The earlier instant in a fold; a time in the gap comes out an hour later.
  platform::TimePoint from_local(const platform::LocalTime& l) const override {
    using namespace std::chrono;
    const auto naive = sys_days(year(l.year) / l.month / l.day) + hours(l.hour) +
                       minutes(l.minute) + seconds(l.second);
    const platform::TimePoint summer = naive + hours(4);
    const platform::TimePoint winter = naive + hours(5);
    if (in_summer(summer)) return summer;
    return winter;
  }

  static platform::TimePoint utc(int y, unsigned mo, unsigned d, int h, int mi, int s = 0) {
    using namespace std::chrono;
    return sys_days(year(y) / mo / d) + hours(h) + minutes(mi) + seconds(s);
  }

 private:
  static bool in_summer(platform::TimePoint t) {
    return t >= utc(2026, 3, 8, 7, 0) && t < utc(2026, 11, 1, 6, 0);
  }
  platform::TimePoint now_;
};

}  // namespace corvantix::testing
