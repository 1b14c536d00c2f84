#pragma once
// Trees for the duplicate finder's tests: files with exact contents in a TempRoot, hard
// and symbolic links made by the host, and decorators of the file-system port that set
// the times the listing reports or make chosen files unreadable.
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/forwarding_file_system.h"
#include "support/temp_root.h"
#ifndef _WIN32
#include "platform/linux/standin.h"
#endif

namespace corvantix::testing {

// Modified and created times, as Unix seconds, that the listing reports for files of
// chosen names; other entries keep theirs.
class TimedFileSystem final : public ForwardingFileSystem {
 public:
  struct Times {
    std::int64_t modified;
    std::int64_t created;
  };
  TimedFileSystem(std::unique_ptr<platform::FileSystem> inner, std::map<std::string, Times> times)
      : ForwardingFileSystem(std::move(inner)), times_(std::move(times)) {}

  Result<std::vector<platform::DirEntry>> list_dir(const std::string& p) const override {
    auto listing = inner().list_dir(p);
    if (!listing) return listing;
    for (platform::DirEntry& entry : *listing) {
      auto it = times_.find(entry.name);
      if (it == times_.end()) continue;
      entry.info.modified = at(it->second.modified);
      entry.info.created = at(it->second.created);
    }
    return listing;
  }

 private:
  static platform::FileTime at(std::int64_t unix_seconds) {
    return platform::FileTime(std::chrono::seconds(unix_seconds));
  }
  std::map<std::string, Times> times_;
};

// Files of chosen names that cannot be opened for reading.
class UnreadableFileSystem final : public ForwardingFileSystem {
 public:
  UnreadableFileSystem(std::unique_ptr<platform::FileSystem> inner, std::set<std::string> names)
      : ForwardingFileSystem(std::move(inner)), names_(std::move(names)) {}

  Result<std::unique_ptr<platform::ReadHandle>> open_read(const std::string& p) const override {
    if (names_.count(winpath::file_name(p))) return make_error("Access is denied. (os error 5)");
    return inner().open_read(p);
  }

 private:
  std::set<std::string> names_;
};

}  // namespace corvantix::testing
