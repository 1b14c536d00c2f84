#include "platform/linux/linux_clock.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/linux/host_env.h"

namespace corvantix::platform::linux_standin {

namespace {

using std::chrono::duration_cast;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// localtime_r does not look at TZ again after its first call, so tzset runs first;
// tzset and mktime read TZ from the environment, so both run under its lock.
std::unique_lock<std::mutex> time_zone_lock() {
  std::unique_lock lock(host_env_mutex());
  ::tzset();
  return lock;
}

bool local_fields(std::time_t t, std::tm& out) { return ::localtime_r(&t, &out) != nullptr; }

bool same_wall_clock(const std::tm& a, const LocalTime& b) {
  return a.tm_year + 1900 == b.year && a.tm_mon + 1 == b.month && a.tm_mday == b.day &&
         a.tm_hour == b.hour && a.tm_min == b.minute && a.tm_sec == b.second;
}

class LinuxClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now(); }

  LocalTime to_local(TimePoint t) const override {
    auto lock = time_zone_lock();
    auto since = t.time_since_epoch();
    auto secs = std::chrono::floor<seconds>(since);
    auto frac = duration_cast<nanoseconds>(since - secs);
    std::tm tm{};
    LocalTime out;
    if (!local_fields(static_cast<std::time_t>(secs.count()), tm)) return out;
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    out.nanosecond = static_cast<int>(frac.count());
    out.weekday = tm.tm_wday;
    out.utc_offset_seconds = static_cast<int>(tm.tm_gmtoff);
    return out;
  }

  TimePoint from_local(const LocalTime& local) const override {
    auto lock = time_zone_lock();
    std::tm base{};
    base.tm_year = local.year - 1900;
    base.tm_mon = local.month - 1;
    base.tm_mday = local.day;
    base.tm_hour = local.hour;
    base.tm_min = local.minute;
    base.tm_sec = local.second;
    // In a fold the wall-clock time exists with and without daylight saving time:
    // ask for both and keep the earlier instant that really shows those fields.
    std::vector<std::time_t> found;
    for (int dst : {0, 1}) {
      std::tm tm = base;
      tm.tm_isdst = dst;
      std::time_t t = ::mktime(&tm);
      std::tm check{};
      if (local_fields(t, check) && check.tm_isdst == dst && same_wall_clock(check, local)) {
        found.push_back(t);
      }
    }
    std::time_t t;
    if (found.empty()) {
      // A time in a gap: the C library moves it forward by the gap.
      std::tm tm = base;
      tm.tm_isdst = -1;
      t = ::mktime(&tm);
    } else {
      t = found.size() == 2 ? std::min(found[0], found[1]) : found[0];
    }
    return TimePoint(
        duration_cast<TimePoint::duration>(seconds(t) + nanoseconds(local.nanosecond)));
  }
};

}  // namespace

std::unique_ptr<Clock> make_clock() { return std::make_unique<LinuxClock>(); }

}  // namespace corvantix::platform::linux_standin
