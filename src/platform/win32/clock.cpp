// Clock port: the precise system time and the local zone's rules of each year.
#include "platform/clock.h"

#include <windows.h>

#include "platform/win32/file_time.h"
#include "platform/win32/local_time.h"
#include "platform/win32/ports.h"

namespace corvantix::platform::win32 {

namespace {

using namespace std::chrono;

// Seconds the local zone is ahead of UTC at `t`; 0 when Windows cannot say.
int utc_offset_at(TimePoint t) {
  const FILETIME utc_ft = filetime_from_ticks(ticks_from_time(floor<seconds>(t)));
  SYSTEMTIME utc, local;
  FILETIME local_ft;
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  TIME_ZONE_INFORMATION rules{};
  // The zone's rules of that year, not of the current one (the ...Ex conversions
  // would do the same but Wine's kernel32 lacks them).
  if (!FileTimeToSystemTime(&utc_ft, &utc) ||
      GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID ||
      !GetTimeZoneInformationForYear(utc.wYear, &zone, &rules) ||
      !SystemTimeToTzSpecificLocalTime(&rules, &utc, &local) ||
      !SystemTimeToFileTime(&local, &local_ft)) {
    return 0;
  }
  const auto diff = static_cast<long long>(filetime_ticks(local_ft)) -
                    static_cast<long long>(filetime_ticks(utc_ft));
  return static_cast<int>(diff / 10'000'000);
}

LocalTime fields_of(TimePoint t, int offset) {
  const TimePoint wall = t + seconds(offset);
  const sys_days day = floor<days>(wall);
  const year_month_day ymd(day);
  const hh_mm_ss<nanoseconds> tod(duration_cast<nanoseconds>(wall - day));
  LocalTime local;
  local.year = static_cast<int>(ymd.year());
  local.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  local.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  local.hour = static_cast<int>(tod.hours().count());
  local.minute = static_cast<int>(tod.minutes().count());
  local.second = static_cast<int>(tod.seconds().count());
  local.nanosecond = static_cast<int>(tod.subseconds().count());
  local.weekday = static_cast<int>(weekday(day).c_encoding());
  local.utc_offset_seconds = offset;
  return local;
}

class Win32Clock final : public Clock {
 public:
  TimePoint now() const override {
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    return time_from_ticks(filetime_ticks(ft));
  }

  LocalTime to_local(TimePoint t) const override { return fields_of(t, utc_offset_at(t)); }

  TimePoint from_local(const LocalTime& local) const override {
    return resolve_local(wall_as_utc(local), utc_offset_at);
  }
};

}  // namespace

std::unique_ptr<Clock> make_clock() { return std::make_unique<Win32Clock>(); }

}  // namespace corvantix::platform::win32
