#pragma once
// File-system port. Every path is a Windows path text (UTF-8); the Linux stand-in
// maps drive letters onto host folders (see docs/architecture.md).
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"

namespace corvantix::platform {

using FileTime = std::chrono::system_clock::time_point;

struct FileInfo {
  bool is_dir = false;
  bool is_symlink = false;  // symbolic link or other reparse point (junction)
  bool read_only = false;
  bool hidden = false;
  bool system = false;
  std::uint64_t size = 0;
  FileTime modified{};
  FileTime accessed{};
  FileTime created{};
};

struct DirEntry {
  std::string name;
  FileInfo info;  // of the entry itself; links are not followed
};

// Identity of one file on its volume: equal for two spellings of one file and for
// hard links (volume serial and file index on Windows, device and inode on Linux).
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual bool exists(const std::string& path) const = 0;
  // Follows links at the end of the path.
  virtual Result<FileInfo> stat(const std::string& path) const = 0;
  // Does not follow a link at the end of the path.
  virtual Result<FileInfo> lstat(const std::string& path) const = 0;
  virtual Result<std::vector<DirEntry>> list_dir(const std::string& path) const = 0;
  virtual Result<std::string> read_file(const std::string& path) const = 0;
  // Creates or truncates, shared for read, write and delete with other openers.
  virtual Status write_file(const std::string& path, std::string_view data) const = 0;
  // Creates when missing and appends `data` with a single write.
  virtual Status append_file(const std::string& path, std::string_view data) const = 0;
  virtual Status create_directories(const std::string& path) const = 0;
  // Moves `from` over `to`, replacing a file that is there.
  virtual Status rename(const std::string& from, const std::string& to) const = 0;
  virtual Status remove_file(const std::string& path) const = 0;
  virtual Status remove_empty_dir(const std::string& path) const = 0;
  virtual Status remove_all(const std::string& path) const = 0;
  // Absolute final form with every link resolved (the path must exist).
  virtual Result<std::string> canonical(const std::string& path) const = 0;
  virtual Result<FileIdentity> identity(const std::string& path) const = 0;
};

}  // namespace corvantix::platform
