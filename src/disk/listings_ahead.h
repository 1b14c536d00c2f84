#pragma once
// The folder listings of a depth-first search, made ahead of it on the scan workers. The
// search asks for each folder's listing when it reaches it, in its own order, and gets
// what a worker listed already, waits for the worker that is on it, or lists the folder
// itself; so with one worker every folder is listed exactly when the search asks. Which
// entries are folders the search may list is told from their parent's listing alone
// (`enter`); the search may still pass one by (`drop`).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/file_system.h"

namespace corvantix::disk {

class ListingsAhead {
 public:
  // Whether `entry`, of a folder `depth` levels below the root (the root is 0), is a
  // folder the search may list.
  using Enter = std::function<bool(const platform::DirEntry& entry, std::uint32_t depth)>;
  struct Folder;
  struct State;

  // Lists with FileSystem::list_dir_kinds.
  ListingsAhead(const platform::FileSystem& fs, const std::string& root, Enter enter);
  ~ListingsAhead();
  ListingsAhead(const ListingsAhead&) = delete;
  ListingsAhead& operator=(const ListingsAhead&) = delete;

  Folder& root();
  const std::string& path(const Folder& folder) const;
  // The folder's listing; the folder must not have been dropped.
  const Result<std::vector<platform::DirEntry>>& listing(Folder& folder);
  // The folder of entry `index` of the folder's listing, or null where `enter` refused.
  Folder* child(Folder& folder, std::size_t index);
  // The search is done with the folder, or passes it by: its listing and everything
  // listed below it go, and nothing more below it is listed.
  void drop(Folder& folder);

 private:
  std::unique_ptr<State> state_;
};

}  // namespace corvantix::disk
