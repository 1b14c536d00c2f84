#pragma once
// The drive list the duplicate finder offers as roots: every present letter with its
// kind, volume label and space, read afresh (never from the per-letter cache).
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/volumes.h"
#include "wire/record.h"

namespace corvantix::duplicates {

struct DriveInfo {
  std::string letter;  // one upper-case letter
  std::string kind;    // "removable", "fixed", "network", "cdrom", "ramdisk" or "unknown"
  std::optional<std::string> label;          // empty or unreadable: none
  std::optional<std::uint64_t> total_bytes;  // none for a CD drive or a failed query
  std::optional<std::uint64_t> free_bytes;   // for the caller, quota applied
  bool operator==(const DriveInfo&) const = default;
};

std::string drive_kind_name(platform::DriveType type);

// In letter order; no drives when `volumes` is null.
std::vector<DriveInfo> list_logical_drives(const platform::Volumes* volumes);

}  // namespace corvantix::duplicates

namespace corvantix::wire {

template <>
struct Record<duplicates::DriveInfo> {
  static constexpr std::string_view name = "DriveInfo";
  static constexpr auto fields = std::make_tuple(
      field("letter", &duplicates::DriveInfo::letter), field("kind", &duplicates::DriveInfo::kind),
      field("label", &duplicates::DriveInfo::label),
      field("totalBytes", &duplicates::DriveInfo::total_bytes),
      field("freeBytes", &duplicates::DriveInfo::free_bytes));
};

}  // namespace corvantix::wire
