#pragma once
// Which executables ran and when, from the names and last-write times of the files in
// WINDIR\Prefetch (one per executable path, rewritten when it starts). No file is opened.
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/context.h"
#include "wire/record.h"

namespace corvantix::apps {

struct AppUsage {
  std::string exe_basename;             // Unicode lower-case text before the name's last "-"
  std::string last_launched;            // UTC "YYYY-MM-DDThh:mm:ssZ" of the newest file
  std::uint32_t launch_count_hint = 0;  // files in the group: distinct paths, not launches

  bool operator==(const AppUsage&) const = default;
};

// Newest first; an unlistable folder gives an empty list. Unlike the installed-programs
// listing, any "<name>-<anything>.pf" counts, so the boot trace NTOSBOOT is a key too.
std::vector<AppUsage> read_prefetch_usage(const platform::Context& ctx);

// FILETIME ticks to UTC "YYYY-MM-DDThh:mm:ssZ"; times before 1970 give the epoch.
std::string prefetch_time_text(std::int64_t filetime);

}  // namespace corvantix::apps

namespace corvantix::wire {

template <>
struct Record<apps::AppUsage> {
  using A = apps::AppUsage;
  static constexpr std::string_view name = "AppUsage";
  static constexpr auto fields = std::make_tuple(field("exeBasename", &A::exe_basename),
                                                 field("lastLaunched", &A::last_launched),
                                                 field("launchCountHint", &A::launch_count_hint));
};

}  // namespace corvantix::wire
