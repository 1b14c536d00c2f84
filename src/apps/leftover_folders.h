#pragma once
// Data folders that uninstalled programs left behind in the per-user and machine-wide
// application-data folders: not matched by name to an installed program, not modified
// for a while and big enough to matter. Only a report; removal goes through the
// cleanup subsystem's path checks.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "apps/uninstall_entries.h"
#include "platform/context.h"
#include "platform/registry.h"
#include "wire/record.h"

namespace corvantix::apps {

inline constexpr std::int64_t kDefaultLeftoverAgeDays = 60;
inline constexpr std::uint64_t kLeftoverMinBytes = 1'048'576;
inline constexpr std::uint64_t kLeftoverMediumBytes = 10'485'760;
inline constexpr std::int64_t kLeftoverMediumAgeMargin = 30;
inline constexpr std::uint64_t kSizeMeasureFolderCap = 50'000;

struct LeftoverFolder {
  std::string id;  // FNV-1a 64 of the path text, lower-case hex without leading zeros
  std::string vendor_name;
  std::vector<std::string> paths;  // one element: the folder
  std::uint64_t total_size_bytes = 0;
  std::int64_t last_modified_at = 0;  // the folder's own last write, Unix seconds
  std::string confidence;             // "medium" or "low"
  std::string reason;

  bool operator==(const LeftoverFolder&) const = default;
};

// Largest first, equal sizes in discovery order (root order, then listing order).
// `min_age_days` absent means 60, negative 0. A root entry that is itself a link or
// junction is never reported: its size would be that of whatever it points at, and
// removing "it" could reach there.
std::vector<LeftoverFolder> find_leftover_folders(
    const platform::Context& ctx, const platform::Registry& registry,
    std::optional<std::int64_t> min_age_days,
    std::span<const UninstallRoot> uninstall_roots = kUninstallRoots);

// Bytes of the files below `folder` as the listings report them; reparse points are
// neither entered nor counted; at most `folder_cap` folders are read; the sum saturates.
std::uint64_t measure_folder_size(const platform::Context& ctx, const std::string& folder,
                                  std::uint64_t folder_cap = kSizeMeasureFolderCap);

std::string leftover_id(std::string_view path);

}  // namespace corvantix::apps

namespace corvantix::wire {

template <>
struct Record<apps::LeftoverFolder> {
  using A = apps::LeftoverFolder;
  static constexpr std::string_view name = "LeftoverFolder";
  static constexpr auto fields = std::make_tuple(
      field("id", &A::id), field("vendorName", &A::vendor_name), field("paths", &A::paths),
      field("totalSizeBytes", &A::total_size_bytes), field("lastModifiedAt", &A::last_modified_at),
      field("confidence", &A::confidence), field("reason", &A::reason));
};

}  // namespace corvantix::wire
