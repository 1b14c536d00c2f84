#include "disk/empty_folders.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/text.h"
#include "core/winpath.h"

namespace corvantix::disk {

namespace {

class EmptyFolderSearch {
 public:
  EmptyFolderSearch(const platform::FileSystem& fs, const runtime::CancelFlag& flag)
      : fs_(fs), flag_(flag) {}

  // A folder of the root's listing that the search may enter.
  bool enterable(const std::string& path, const platform::DirEntry& entry) const {
    return entry.info.is_dir && !entry.info.is_symlink && !is_excluded_folder_name(entry.name) &&
           plain_folder(path);
  }

  // The number of things that make `path` not empty; a folder found empty is appended
  // to `found` in place of the empty folders below it.
  std::uint64_t check(const std::string& path, std::uint32_t depth,
                      std::vector<EmptyFolder>& found) {
    if (depth > kEmptyFoldersMaxDepth || flag_.is_cancelled()) return 1;
    ++scanned_;
    // The kinds alone: only folders need their own metadata, read below.
    auto listing = fs_.list_dir_kinds(path);
    if (!listing) return 1;
    const std::size_t mark = found.size();
    std::uint64_t content = 0;
    for (const platform::DirEntry& entry : *listing) {
      if (!entry.info.is_dir || entry.info.is_symlink || is_excluded_folder_name(entry.name)) {
        ++content;
        continue;
      }
      const std::string child = winpath::join(path, entry.name);
      if (!plain_folder(child)) {
        ++content;
        continue;
      }
      content += check(child, depth + 1, found);
    }
    if (content != 0) return content;
    found.resize(mark);
    found.push_back(EmptyFolder{utf8_lossy(path), depth});
    return 0;
  }

  std::uint64_t scanned() const { return scanned_; }

 private:
  // The folder's own metadata, links not followed, shows no reparse point.
  bool plain_folder(const std::string& path) const {
    auto own = fs_.lstat(path);
    return own && (own->attributes & platform::kAttributeReparsePoint) == 0;
  }

  const platform::FileSystem& fs_;
  const runtime::CancelFlag& flag_;
  std::uint64_t scanned_ = 0;
};

}  // namespace

bool is_excluded_folder_name(std::string_view name) {
  if (!is_valid_utf8(name)) return false;
  return name.starts_with('$') || name == ".git" || name == ".svn" || name == ".bzr" ||
         name == ".hg" || name == "CVS";
}

EmptyFoldersResult collect_empty_folders(const platform::FileSystem& fs, const std::string& root,
                                         const runtime::CancelFlag& flag) {
  const auto start = std::chrono::steady_clock::now();
  EmptyFoldersResult result;
  result.root = root;
  EmptyFolderSearch search(fs, flag);
  auto info = fs.stat(root);
  if (info && info->is_dir) {
    if (auto listing = fs.list_dir_kinds(root)) {
      for (const platform::DirEntry& entry : *listing) {
        if (flag.is_cancelled()) break;
        const std::string path = winpath::join(root, entry.name);
        if (!search.enterable(path, entry)) continue;
        search.check(path, 1, result.folders);
      }
    }
  }
  std::stable_sort(result.folders.begin(), result.folders.end(),
                   [](const EmptyFolder& a, const EmptyFolder& b) { return a.path < b.path; });
  result.scanned = search.scanned();
  result.elapsed_ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
  result.cancelled = flag.is_cancelled();
  return result;
}

}  // namespace corvantix::disk
