#pragma once
// The depth-first walk the file engines share: each folder's entries in listing order,
// a folder before its contents, links below the root neither followed nor entered, and
// folders that cannot be listed skipped silently. Paths are Windows paths; `relative`
// is the path below the root with "/" between names, as the engines' globs expect.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/winpath.h"
#include "platform/file_system.h"

namespace corvantix {

// `visit(path, relative, info)` returns false to end the walk; then so does this.
template <class Visit>
bool walk_tree(const platform::FileSystem& fs, const std::string& root, Visit&& visit) {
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
    // `frame` is not used past this point: opening may grow the stack.
    if (info.is_dir && !info.is_symlink) open(std::move(path), std::move(relative));
  }
  return true;
}

}  // namespace corvantix
