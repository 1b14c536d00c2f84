#pragma once
// File-system port. Every path is a Windows path text (UTF-8); the Linux stand-in
// maps drive letters onto host folders (see docs/architecture.md).
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace corvantix::platform {

using FileTime = std::chrono::system_clock::time_point;

// The Windows file attribute bits, as FileInfo::attributes carries them.
inline constexpr std::uint32_t kAttributeReadOnly = 0x1;
inline constexpr std::uint32_t kAttributeHidden = 0x2;
inline constexpr std::uint32_t kAttributeSystem = 0x4;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeArchive = 0x20;
inline constexpr std::uint32_t kAttributeNormal = 0x80;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;
inline constexpr std::uint32_t kAttributeOffline = 0x1000;
inline constexpr std::uint32_t kAttributeRecallOnOpen = 0x40000;
inline constexpr std::uint32_t kAttributeRecallOnDataAccess = 0x400000;
// A cloud placeholder: its content is fetched from the cloud when opened or read.
inline constexpr std::uint32_t kCloudOnlyAttributes =
    kAttributeRecallOnOpen | kAttributeRecallOnDataAccess;

// Whether an entry is a link that walks must not follow: a reparse point whose tag is a
// name surrogate (symbolic link, junction or mount point; bit 29 of the tag, as
// IsReparseTagNameSurrogate tests it). Every other reparse point (compressed by WOF,
// deduplicated, a cloud placeholder, an app execution alias) is the file or folder
// itself.
constexpr bool is_name_surrogate(std::uint32_t attributes, std::uint32_t reparse_tag) {
  return (attributes & kAttributeReparsePoint) != 0 && (reparse_tag & 0x20000000u) != 0;
}

struct FileInfo {
  bool is_dir = false;
  // A symbolic link, junction or other name-surrogate reparse point (is_name_surrogate);
  // any reparse point at all shows in `attributes`.
  bool is_symlink = false;
  bool read_only = false;
  bool hidden = false;
  bool system = false;
  std::uint64_t size = 0;
  FileTime modified{};
  FileTime accessed{};
  FileTime created{};
  // The Windows attribute bits (kAttribute...); the Linux stand-in derives directory,
  // read-only, hidden and reparse point and never reports the cloud bits.
  std::uint32_t attributes = 0;
  // Set by a listing that could not take the entry's metadata: then only its kind
  // (`is_dir`, `is_symlink` and the matching attributes) is known, and the size and
  // times are not the entry's (the Linux stand-in when the stat of an entry fails).
  bool metadata_unread = false;
  // Set by list_dir_kinds on an entry whose stat it left out (the Linux stand-in): only
  // the kind is known until an lstat of the entry fills in the rest.
  bool kinds_only = false;
};

// True for a placeholder whose content lives only in the cloud: reading it would
// download it.
inline bool is_cloud_only(const FileInfo& info) {
  return (info.attributes & kCloudOnlyAttributes) != 0;
}

// Any reparse point: a link, or a file or folder that a filter driver stands in for.
inline bool is_reparse_point(const FileInfo& info) {
  return (info.attributes & kAttributeReparsePoint) != 0;
}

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

// An open file read at given offsets; the file stays open while this lives.
class ReadHandle {
 public:
  virtual ~ReadHandle() = default;
  // One read of at most `size` bytes at `offset` from the start: fewer bytes near the
  // end, none at or past it.
  virtual Result<std::string> read_at(std::uint64_t offset, std::size_t size) const = 0;
  // The file's length when it was opened.
  virtual std::uint64_t size() const = 0;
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
  // The entries of list_dir, in its order, of which only `is_dir` and `is_symlink` need be
  // right: where the listing carries every fact (Windows) this is list_dir, while the
  // Linux stand-in leaves out the stat of each entry.
  virtual Result<std::vector<DirEntry>> list_dir_kinds(const std::string& path) const {
    return list_dir(path);
  }
  // lstat of each named entry of `folder`, in the order of `names`: a listing's kinds
  // completed for the entries a walk needs in full. The Linux stand-in stats them
  // relative to the folder, opened once.
  virtual std::vector<Result<FileInfo>> lstat_entries(
      const std::string& folder, const std::vector<std::string_view>& names) const;
  virtual Result<std::string> read_file(const std::string& path) const = 0;
  // Opens for positional reads, shared for read, write and delete with other openers.
  virtual Result<std::unique_ptr<ReadHandle>> open_read(const std::string& path) const = 0;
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
  // Sets the last write and last access times of a file or folder.
  virtual Status set_times(const std::string& path, FileTime modified, FileTime accessed) const = 0;

  // For files a less trusted process could have placed or swapped: the whole content,
  // read through one handle that was opened without following a link at the end of the
  // path and that names a regular file with a single link; anything else is an error.
  virtual Result<std::string> read_file_no_follow(const std::string& path) const = 0;
  // Creates a new file (an existing entry of that name, a link included, is an error),
  // writes `data`, flushes it to the disk and closes it.
  virtual Status create_new_file(const std::string& path, std::string_view data) const = 0;
  // The process's current folder as an absolute Windows path.
  virtual Result<std::string> current_directory() const = 0;
};

}  // namespace corvantix::platform
