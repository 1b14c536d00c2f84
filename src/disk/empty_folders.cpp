#include "disk/empty_folders.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/text.h"
#include "core/winpath.h"
#include "disk/listings_ahead.h"

namespace corvantix::disk {

namespace {

// Whether an entry of a listing is a folder the search may enter, before its own
// metadata is read.
bool may_enter(const platform::DirEntry& entry) {
  return entry.info.is_dir && !entry.info.is_symlink && !is_excluded_folder_name(entry.name);
}

// The search runs here in its one order; the folders' listings are made ahead of it on
// the scan workers, so the flag, the metadata reads and the result follow that order.
class EmptyFolderSearch {
 public:
  EmptyFolderSearch(const platform::FileSystem& fs, const runtime::CancelFlag& flag,
                    ListingsAhead& listings)
      : fs_(fs), flag_(flag), listings_(listings) {}

  // The number of things that make `path` not empty; a folder found empty is appended
  // to `found` in place of the empty folders below it. `folder` is null only more than
  // kEmptyFoldersMaxDepth levels down.
  std::uint64_t check(ListingsAhead::Folder* folder, const std::string& path, std::uint32_t depth,
                      std::vector<EmptyFolder>& found) {
    if (depth > kEmptyFoldersMaxDepth || flag_.is_cancelled()) {
      if (folder != nullptr) listings_.drop(*folder);
      return 1;
    }
    ++scanned_;
    const std::uint64_t content = contents(*folder, depth, found);
    listings_.drop(*folder);
    if (content != 0) return content;
    found.push_back(EmptyFolder{utf8_lossy(path), depth});
    return 0;
  }

  // The content of a folder at `depth` (the root is 0) found below it; the empty folders
  // of a folder that turns out empty are taken out of `found` again.
  std::uint64_t contents(ListingsAhead::Folder& folder, std::uint32_t depth,
                         std::vector<EmptyFolder>& found) {
    // The kinds alone: only folders need their own metadata, read below.
    const auto& listing = listings_.listing(folder);
    if (!listing) return 1;
    const std::size_t mark = found.size();
    std::uint64_t content = 0;
    for (std::size_t i = 0; i < listing->size(); ++i) {
      const platform::DirEntry& entry = (*listing)[i];
      if (depth == 0 && flag_.is_cancelled()) break;
      ListingsAhead::Folder* child = listings_.child(folder, i);
      if (!may_enter(entry)) {
        ++content;
        continue;
      }
      const std::string path = child != nullptr ? listings_.path(*child)
                                                : winpath::join(listings_.path(folder), entry.name);
      if (!plain_folder(path)) {
        if (child != nullptr) listings_.drop(*child);
        ++content;
        continue;
      }
      content += check(child, path, depth + 1, found);
    }
    if (content != 0 || depth == 0) return content;
    found.resize(mark);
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
  ListingsAhead& listings_;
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
  std::uint64_t scanned = 0;
  auto info = fs.stat(root);
  if (info && info->is_dir) {
    ListingsAhead listings(fs, root, [](const platform::DirEntry& entry, std::uint32_t depth) {
      return depth < kEmptyFoldersMaxDepth && may_enter(entry);
    });
    EmptyFolderSearch search(fs, flag, listings);
    search.contents(listings.root(), 0, result.folders);
    scanned = search.scanned();
  }
  std::stable_sort(result.folders.begin(), result.folders.end(),
                   [](const EmptyFolder& a, const EmptyFolder& b) { return a.path < b.path; });
  result.scanned = scanned;
  result.elapsed_ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
  result.cancelled = flag.is_cancelled();
  return result;
}

}  // namespace corvantix::disk
