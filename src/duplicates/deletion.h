#pragma once
// Removal of the copies the user picked from a duplicate scan. A target must be a copy
// of a group of that scan, and one copy of its group that is not a target must still be
// on disk with the size and last-write second the scan saw: no removal leaves a group
// without a copy. Each target is then checked again (still a regular file, not a link,
// of the size and last-write second the scan saw), by the path-safety check, and by its
// content's SHA-256 against the scan's, and only then recycled through
// cleanup::recycle_path, which writes the audit line. A network path is refused from its
// text alone, before anything touches it, so that no share is contacted on the user's
// behalf.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cleanup/removal.h"
#include "duplicates/finder.h"
#include "wire/record.h"

namespace corvantix::duplicates {

struct DeleteTarget {
  std::string path;  // used exactly as given
  std::uint64_t expected_size = 0;
  std::optional<std::int64_t> expected_modified;  // Unix seconds, as the scan reported
  bool operator==(const DeleteTarget&) const = default;
};

struct RefusedTarget {
  std::string path;
  std::string reason;
  bool operator==(const RefusedTarget&) const = default;
};

struct DeleteReport {
  std::vector<std::string> deleted;
  std::vector<RefusedTarget> refused;  // examined and left in place
  std::vector<RefusedTarget> errors;   // could not be examined or recycled
  std::uint64_t bytes_freed = 0;
  bool operator==(const DeleteReport&) const = default;
};

// Targets in order, each ending in exactly one list; `scanned` are the groups of the
// last scan. Never fails.
DeleteReport delete_duplicates(const cleanup::RemovalPorts& ports,
                               const std::vector<DuplicateGroup>& scanned,
                               const std::vector<DeleteTarget>& targets);

}  // namespace corvantix::duplicates

namespace corvantix::wire {

template <>
struct Record<duplicates::DeleteTarget> {
  static constexpr std::string_view name = "DeleteTarget";
  static constexpr auto fields =
      std::make_tuple(field("path", &duplicates::DeleteTarget::path),
                      field("expectedSize", &duplicates::DeleteTarget::expected_size),
                      field("expectedModified", &duplicates::DeleteTarget::expected_modified));
};

template <>
struct Record<duplicates::RefusedTarget> {
  static constexpr std::string_view name = "RefusedTarget";
  static constexpr auto fields =
      std::make_tuple(field("path", &duplicates::RefusedTarget::path),
                      field("reason", &duplicates::RefusedTarget::reason));
};

template <>
struct Record<duplicates::DeleteReport> {
  static constexpr std::string_view name = "DeleteReport";
  static constexpr auto fields =
      std::make_tuple(field("deleted", &duplicates::DeleteReport::deleted),
                      field("refused", &duplicates::DeleteReport::refused),
                      field("errors", &duplicates::DeleteReport::errors),
                      field("bytesFreed", &duplicates::DeleteReport::bytes_freed));
};

}  // namespace corvantix::wire
