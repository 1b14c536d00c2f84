#pragma once
// The depth-first walk the file engines share: each folder's entries in listing order,
// a folder before its contents, links below the root neither followed nor entered, and
// folders that cannot be listed skipped silently. Paths are Windows paths; `relative`
// is the path below the root with "/" between names, as the engines' globs expect.
#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/winpath.h"
#include "platform/file_system.h"

namespace corvantix {

inline constexpr std::size_t kWalkAnyDepth = std::numeric_limits<std::size_t>::max();

// `visit(path, relative, info)` returns false to end the walk; then so does this.
// `max_depth` bounds the levels below the root that are visited: the root's own entries
// are level 1, and a folder at level `max_depth` is visited but not listed.
template <class Visit>
bool walk_tree(const platform::FileSystem& fs, const std::string& root, Visit&& visit,
               std::size_t max_depth = kWalkAnyDepth) {
  struct Frame {
    std::vector<platform::DirEntry> entries;
    std::size_t next = 0;
    std::string path;
    std::string relative;
  };
  std::vector<Frame> stack;
  auto open = [&](std::string path, std::string relative) {
    auto listing = fs.list_dir(path);
    if (listing) stack.push_back({std::move(*listing), 0, std::move(path), std::move(relative)});
  };
  if (max_depth == 0) return true;
  open(root, "");
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      stack.pop_back();
      continue;
    }
    const platform::DirEntry& entry = frame.entries[frame.next++];
    std::string path = winpath::join(frame.path, entry.name);
    std::string name = entry.name;
    std::replace(name.begin(), name.end(), '\\', '/');
    std::string relative = frame.relative.empty() ? name : frame.relative + "/" + name;
    const platform::FileInfo info = entry.info;
    if (!visit(path, relative, info)) return false;
    // `frame` is not used past this point: opening may grow the stack. The stack holds
    // one frame per level, so its size is the level of the entry just visited.
    if (info.is_dir && !info.is_symlink && stack.size() < max_depth) {
      open(std::move(path), std::move(relative));
    }
  }
  return true;
}

}  // namespace corvantix
