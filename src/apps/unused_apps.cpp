/*
 * Reads the shell's launch history and the uninstall entries once, then keeps the programs whose
 * last recorded start is before a cutoff or was not found. A program's main executable links its
 * uninstall entry to the history; its display name is the fallback. The survivors are then sorted
 * through a second vector that holds each lower-case name beside its record.
 */
#include "apps/unused_apps.h"

#include <algorithm>
#include <chrono>

#include "apps/launch_history.h"
#include "apps/main_executable.h"
#include "core/text.h"
#include "core/unicode_case.h"

namespace corvantix::apps {

namespace {

std::optional<std::int64_t> time_in(const std::map<std::string, std::int64_t>& map,
                                    const std::string& key) {
  auto it = map.find(key);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// Tries the surest link first: full path of the main executable, then its file name, then the
// display name against the app id history. A program with no main executable goes straight to the
// last step.
std::optional<std::int64_t> recorded_last_use(const platform::Context& ctx, const InstalledApp& app,
                                              const LaunchHistory& history,
                                              const AppIdHistory& app_ids) {
  if (const std::optional<std::string> exe = find_main_executable(ctx, app)) {
    const auto by_path = time_in(history.by_path, *exe);
    if (by_path) return by_path;
    const std::size_t cut = exe->find_last_of('\\');
    // The name table is asked with the lower-case file name: a path ending in "\Tool.EXE" is
    // looked up as "tool.exe".
    const std::string file = ascii_lower(cut == std::string::npos ? *exe : exe->substr(cut + 1));
    if (is_valid_utf8(file)) {
      if (auto by_name = time_in(history.by_exe_name, file)) return by_name;
    }
  }
  return match_app_id_history(app.name, app_ids);
}

std::string launch_reason(std::int64_t days) {
  return "last launched " + std::to_string(days) + " day" + (days == 1 ? "" : "s") + " ago";
}

}  // namespace

std::vector<UnusedApp> find_unused_apps(const platform::Context& ctx,
                                        const platform::Registry& registry,
                                        std::uint32_t threshold_days,
                                        const ListingSources& sources) {
  const auto since = ctx.clock->now().time_since_epoch();
  // A clock set before 1970 counts as 0, so `now` is not negative.
  const std::int64_t now =
      since.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::seconds>(since).count();
  const LaunchHistory history =
      read_userassist_history(registry, *ctx.env, sources.userassist_root);
  const AppIdHistory app_ids = read_userassist_app_ids(registry, sources.userassist_root);
  const std::vector<InstalledApp> apps = list_uninstall_entries(registry, sources.uninstall_roots);

  // Clamped before the multiplication: a request for 3 days becomes 7, which puts the cutoff
  // 604,800 seconds before `now`.
  const std::int64_t threshold = std::clamp(threshold_days, kUnusedMinDays, kUnusedMaxDays);
  const std::int64_t cutoff = now - threshold * 86'400;

  std::vector<UnusedApp> out;
  for (const InstalledApp& app : apps) {
    // A program with no publisher passes this test and stays a candidate.
    if (app.publisher &&
        ascii_lower(*app.publisher).find("microsoft corporation") != std::string::npos) {
      continue;
    }
    // Positional, so the order must follow the fields of UnusedApp; the two nullopts are the last
    // use and its age in days, filled in below when a use is found.
    UnusedApp entry{app.id,
                    app.name,
                    app.publisher,
                    app.install_location,
                    app.icon_path,
                    app.estimated_size_kb,
                    std::nullopt,
                    std::nullopt,
                    app.uninstall_string,
                    "no recent launches detected"};
    if (const std::optional<std::int64_t> used = recorded_last_use(ctx, app, history, app_ids)) {
      // A use exactly at the cutoff still counts as recent.
      if (*used >= cutoff) continue;
      const std::int64_t days = (now - *used) / 86'400;
      entry.last_used_at = *used;
      entry.days_since_used = days;
      entry.reason = launch_reason(days);
    }
    out.push_back(std::move(entry));
  }
  // The lower-case names are computed once; the sort compares them often.
  std::vector<std::pair<std::string, UnusedApp>> keyed;
  keyed.reserve(out.size());
  // std::move is only a cast here; the record is moved inside emplace_back, after the name has
  // been read.
  for (UnusedApp& app : out) keyed.emplace_back(unicode_lower(app.name), std::move(app));
  // Stable, so programs with equal time and equal name keep their listing order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.second.last_used_at != b.second.last_used_at) {
      return a.second.last_used_at < b.second.last_used_at;  // nullopt is smallest
    }
    return a.first < b.first;
  });
  out.clear();
  for (auto& [key, app] : keyed) out.push_back(std::move(app));
  return out;
}

}  // namespace corvantix::apps
