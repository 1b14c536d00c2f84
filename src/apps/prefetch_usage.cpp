/*
 * Builds a usage list from a single directory listing. Files are grouped by the lower-cased part
 * of their name before the last dash, each group keeping its newest write time and a file count.
 * Times stay numeric FILETIME ticks while grouping and become text only for the result, which is
 * then sorted on that text.
 */
#include "apps/prefetch_usage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unordered_map>

#include "core/text.h"
#include "core/unicode_case.h"
#include "core/winpath.h"
#include "wire/time_text.h"

namespace corvantix::apps {

namespace {

constexpr std::int64_t kUnixEpochFiletime = 116444736000000000;

std::int64_t filetime_of(platform::FileTime time) {
  const auto ticks =
      std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(
          time.time_since_epoch());
  return ticks.count() + kUnixEpochFiletime;
}

struct Group {
  std::int64_t newest = 0;
  std::uint32_t count = 0;
};

}  // namespace

std::string prefetch_time_text(std::int64_t filetime) {
  // Fractions of a second are dropped. For 90061 seconds after the epoch, days is 1 and rest is
  // 3661, giving 1970-01-02T01:01:01Z.
  const std::int64_t seconds =
      filetime > kUnixEpochFiletime ? (filetime - kUnixEpochFiletime) / 10'000'000 : 0;
  const long long days = seconds / 86'400;
  const long long rest = seconds % 86'400;
  const wire::CivilDate date = wire::civil_from_days(days);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", date.year,
                date.month, date.day, rest / 3600, rest / 60 % 60, rest % 60);
  return buffer;
}

std::vector<AppUsage> read_prefetch_usage(const platform::Context& ctx) {
  const std::string folder =
      winpath::join(ctx.env->get("WINDIR").value_or("C:\\Windows"), "Prefetch");
  auto entries = ctx.fs->list_dir(folder);
  if (!entries) return {};
  std::unordered_map<std::string, Group> groups;
  for (const platform::DirEntry& entry : *entries) {
    const std::string name = utf8_lossy(entry.name);
    const std::string lower = unicode_lower(name);
    if (chars_to_vec(lower).size() < 3 || !lower.ends_with(".pf")) continue;
    // The last dash is the cut, so MY-APP.EXE-1A2B.pf belongs to my-app.exe.
    const std::size_t dash = name.find_last_of('-');
    if (dash == std::string::npos) continue;
    Group& group = groups[unicode_lower(name.substr(0, dash))];
    const std::int64_t time = filetime_of(entry.info.modified);
    // The count test lets the first file set the time even when that time is below the initial 0.
    if (group.count == 0 || group.newest < time) group.newest = time;
    ++group.count;
  }
  std::vector<AppUsage> out;
  out.reserve(groups.size());
  for (const auto& [key, group] : groups) {
    out.push_back({key, prefetch_time_text(group.newest), group.count});
  }
  // The text has fixed-width fields from year to second, so comparing it as a string is comparing
  // by time.
  std::stable_sort(out.begin(), out.end(), [](const AppUsage& a, const AppUsage& b) {
    return a.last_launched > b.last_launched;
  });
  return out;
}

}  // namespace corvantix::apps
