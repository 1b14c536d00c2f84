#pragma once
// The empty-folder search: below a folder, the topmost folder of every subtree that
// holds nothing but folders. Version-control folders (".git", ".svn", ".bzr", ".hg",
// "CVS") and names beginning with "$" are never entered and count as content, as do
// files, links, reparse points, folders that cannot be listed and anything more than
// 64 levels down. It only reads, never fails and sends no events.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/file_system.h"
#include "runtime/cancel_flag.h"
#include "wire/record.h"

namespace corvantix::disk {

inline constexpr std::uint32_t kEmptyFoldersMaxDepth = 64;

struct EmptyFolder {
  std::string path;
  std::uint32_t depth = 0;  // 1 for a folder directly inside the root
  bool operator==(const EmptyFolder&) const = default;
};

struct EmptyFoldersResult {
  std::string root;                  // as the caller gave it
  std::vector<EmptyFolder> folders;  // in the byte order of their paths
  std::uint64_t scanned = 0;         // folders below the root whose listing was tried
  std::uint64_t elapsed_ms = 0;
  bool cancelled = false;  // the flag as it stands when the search ends
};

// A folder of this name is content of its parent and never entered (letter case counts;
// a name that is not valid UTF-8 is never excluded).
bool is_excluded_folder_name(std::string_view name);

// The flag is read before each entry of the root and at the start of each folder check;
// a folder whose check the cancel cut short counts as content.
EmptyFoldersResult collect_empty_folders(const platform::FileSystem& fs, const std::string& root,
                                         const runtime::CancelFlag& flag);

}  // namespace corvantix::disk

namespace corvantix::wire {

template <>
struct Record<disk::EmptyFolder> {
  static constexpr std::string_view name = "EmptyFolder";
  static constexpr auto fields = std::make_tuple(field("path", &disk::EmptyFolder::path),
                                                 field("depth", &disk::EmptyFolder::depth));
};

template <>
struct Record<disk::EmptyFoldersResult> {
  static constexpr std::string_view name = "EmptyFoldersResult";
  static constexpr auto fields =
      std::make_tuple(field("root", &disk::EmptyFoldersResult::root),
                      field("folders", &disk::EmptyFoldersResult::folders),
                      field("scanned", &disk::EmptyFoldersResult::scanned),
                      field("elapsedMs", &disk::EmptyFoldersResult::elapsed_ms),
                      field("cancelled", &disk::EmptyFoldersResult::cancelled));
};

}  // namespace corvantix::wire
