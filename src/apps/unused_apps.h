#pragma once
// Installed programs not started for a given number of days, or whose start was never
// recorded, by the shell's launch history alone; programs published by Microsoft are
// left out.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "apps/installed_listing.h"
#include "platform/context.h"
#include "platform/registry.h"
#include "wire/record.h"

namespace corvantix::apps {

inline constexpr std::uint32_t kUnusedMinDays = 7;
inline constexpr std::uint32_t kUnusedMaxDays = 365;

struct UnusedApp {
  std::string id;
  std::string name;
  std::optional<std::string> publisher;
  std::optional<std::string> install_location;
  std::optional<std::string> icon_path;
  std::optional<std::uint64_t> estimated_size_kb;
  std::optional<std::int64_t> last_used_at;  // Unix seconds
  std::optional<std::int64_t> days_since_used;
  std::optional<std::string> uninstall_string;
  std::string reason;

  bool operator==(const UnusedApp&) const = default;
};

// `threshold_days` is held to 7..365. Never-launched programs first, then oldest use
// first; equal times by Unicode lower-case name.
std::vector<UnusedApp> find_unused_apps(const platform::Context& ctx,
                                        const platform::Registry& registry,
                                        std::uint32_t threshold_days,
                                        const ListingSources& sources = {});

}  // namespace corvantix::apps

namespace corvantix::wire {

template <>
struct Record<apps::UnusedApp> {
  using A = apps::UnusedApp;
  static constexpr std::string_view name = "UnusedApp";
  static constexpr auto fields = std::make_tuple(
      field("id", &A::id), field("name", &A::name), field("publisher", &A::publisher),
      field("installLocation", &A::install_location), field("iconPath", &A::icon_path),
      field("estimatedSizeKb", &A::estimated_size_kb), field("lastUsedAt", &A::last_used_at),
      field("daysSinceUsed", &A::days_since_used), field("uninstallString", &A::uninstall_string),
      field("reason", &A::reason));
};

}  // namespace corvantix::wire
