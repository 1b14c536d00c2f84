#include "platform/linux/linux_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "core/move_into_order.h"
#include "core/text.h"
#include "core/winpath.h"
#include "platform/file_kind.h"
#include "platform/linux/fd.h"
#include "platform/linux/os_error.h"
#include "platform/linux/standin.h"
#include "platform/native_path.h"

namespace corvantix::platform::linux_standin {

namespace {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

FileTime to_file_time(const struct statx_timestamp& t) {
  return FileTime(std::chrono::duration_cast<FileTime::duration>(
      std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
}

std::string_view last_host_component(std::string_view host_path) {
  size_t slash = host_path.rfind('/');
  return slash == std::string_view::npos ? host_path : host_path.substr(slash + 1);
}

// What the host can tell honestly; a host file is never a cloud placeholder. A FIFO,
// socket or device node is `special`: Windows' device attribute marks it.
std::uint32_t derived_attributes(const FileInfo& info, bool special) {
  std::uint32_t a = special ? kAttributeDevice : 0;
  if (info.is_dir) a |= kAttributeDirectory;
  if (info.is_symlink) a |= kAttributeReparsePoint;
  if (info.read_only) a |= kAttributeReadOnly;
  if (info.hidden) a |= kAttributeHidden;
  // Windows' own word for "no other attribute".
  return a == 0 ? kAttributeNormal : a;
}

struct timespec to_timespec(FileTime t) {
  const auto since = t.time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(seconds.count());
  ts.tv_nsec = static_cast<long>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
  return ts;
}

class LinuxReadHandle final : public ReadHandle {
 public:
  LinuxReadHandle(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

  Result<std::string> read_at(std::uint64_t offset, std::size_t size) const override {
    std::string out(size, '\0');
    std::size_t got = 0;
    // A short read before the end is continued, so only the end gives fewer bytes.
    while (got < size) {
      ssize_t n =
          ::pread(fd_.get(), out.data() + got, size - got, static_cast<off_t>(offset + got));
      if (n < 0) {
        if (errno == EINTR) continue;
        return last_os_error();
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
  }

  std::uint64_t size() const override { return size_; }

 private:
  Fd fd_;
  std::uint64_t size_;
};

FileInfo to_info(const struct statx& st, std::string_view name) {
  FileInfo info;
  info.is_dir = S_ISDIR(st.stx_mode);
  info.is_symlink = S_ISLNK(st.stx_mode);
  // As Wine shows them: no write permission is read-only, a leading dot is hidden.
  info.read_only = (st.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  info.hidden = name.size() > 1 && name.front() == '.' && name != "..";
  const bool special = !info.is_dir && !info.is_symlink && !S_ISREG(st.stx_mode);
  info.size = info.is_dir || special ? 0 : st.stx_size;
  info.modified = to_file_time(st.stx_mtime);
  info.accessed = to_file_time(st.stx_atime);
  // Not every host file system records a birth time.
  info.created = (st.stx_mask & STATX_BTIME) ? to_file_time(st.stx_btime) : info.modified;
  info.attributes = derived_attributes(info, special);
  return info;
}

// An entry known only by the type its listing gives.
DirEntry kinds_entry(std::string name, unsigned char type) {
  DirEntry entry{std::move(name), {}};
  entry.info.is_dir = type == DT_DIR;
  entry.info.is_symlink = type == DT_LNK;
  const bool special = type == DT_FIFO || type == DT_SOCK || type == DT_CHR || type == DT_BLK;
  entry.info.attributes = derived_attributes(entry.info, special);
  return entry;
}

Status write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Status::success();
}

Status remove_tree_at(int parent_fd, const std::string& name, bool top) {
  struct stat st;
  if (::fstatat(parent_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (!top && errno == ENOENT) return Status::success();  // gone meanwhile
    return last_os_error();
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(parent_fd, name.c_str(), 0) != 0 && (top || errno != ENOENT)) {
      return last_os_error();
    }
    return Status::success();
  }
  // O_NOFOLLOW: a folder swapped for a link meanwhile is not descended into.
  int fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return last_os_error();
  DirPtr dir(::fdopendir(fd));
  if (!dir) {
    int e = errno;
    ::close(fd);
    return os_error(e);
  }
  while (dirent* e = ::readdir(dir.get())) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    if (Status s = remove_tree_at(::dirfd(dir.get()), std::string(n), false); !s) return s;
  }
  dir.reset();
  if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) != 0 && (top || errno != ENOENT)) {
    return last_os_error();
  }
  return Status::success();
}

bool same_inode(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

class LinuxFileSystem final : public FileSystem, public NativePaths {
 public:
  explicit LinuxFileSystem(std::string root) : root_(std::move(root)) {}

  bool exists(const std::string& path) const override {
    auto h = host(path);
    struct stat st;
    return h.ok() && ::stat(h->c_str(), &st) == 0;
  }

  Result<FileInfo> stat(const std::string& path) const override { return info(path, true); }
  Result<FileInfo> lstat(const std::string& path) const override { return info(path, false); }

  Result<std::vector<DirEntry>> list_dir(const std::string& path) const override {
    return list_entries(path, false);
  }

  // The kinds come from the listing itself (the entry type of getdents64); an entry whose
  // type the host file system does not give is stat'ed at once.
  Result<std::vector<DirEntry>> list_dir_kinds(const std::string& path) const override {
    return list_entries(path, true);
  }

  // One open of the folder; each entry stat'ed by its name as list_dir stats it.
  std::vector<Result<FileInfo>> lstat_entries(
      const std::string& folder, const std::vector<std::string_view>& names) const override {
    Fd dir(on_host(folder, [](const std::string& h) {
      return ::open(h.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }));
    if (!dir.valid()) return FileSystem::lstat_entries(folder, names);
    std::vector<Result<FileInfo>> out;
    out.reserve(names.size());
    std::string name;
    for (std::string_view listed : names) {
      name.assign(listed);
      struct statx st;
      if (name.find('\0') != std::string::npos) {
        out.push_back(os_error(EINVAL));
      } else if (::statx(dir.get(), name.c_str(), AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW,
                         STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
        out.push_back(last_os_error());
      } else {
        out.push_back(to_info(st, name));
      }
    }
    return out;
  }

  // "dir\\file:stream" reads that named stream of the file: the stand-in keeps stream
  // "S" in the user extended attribute "user.S", as ntfs-3g maps them.
  Result<std::string> read_file(const std::string& path) const override {
    if (auto stream = named_stream(path)) return read_stream(stream->first, stream->second);
    Fd fd(on_host(path,
                  [](const std::string& h) { return ::open(h.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!fd.valid()) return last_os_error();
    std::string out;
    struct stat st;
    if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        return last_os_error();
      }
      if (n == 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  Result<std::string> native_path(const std::string& path) const override { return host(path); }

  Result<std::string> read_file_no_follow(const std::string& path) const override {
    auto h = host(path);
    if (!h) return std::move(h).take_error();
    Fd fd(::open(h->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) return last_os_error();
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return last_os_error();
    if (!S_ISREG(st.st_mode)) return make_error("not a regular file");
    if (st.st_nlink != 1) return make_error("the file has more than one link");
    std::string out;
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        return last_os_error();
      }
      if (n == 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  Status create_new_file(const std::string& path, std::string_view data) const override {
    auto h = host(path);
    if (!h) return std::move(h).take_error();
    // O_EXCL with O_CREAT also refuses a link at the name, dangling or not.
    Fd fd(::open(h->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) return last_os_error();
    if (Status s = write_all(fd.get(), data); !s) return s;
    if (::fsync(fd.get()) != 0) return last_os_error();
    if (fd.close() != 0) return last_os_error();
    return Status::success();
  }

  Result<std::unique_ptr<ReadHandle>> open_read(const std::string& path) const override {
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and is then
    // refused with every other entry that is no regular file.
    Fd fd(on_host(path, [](const std::string& h) {
      return ::open(h.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }));
    if (!fd.valid()) return last_os_error();
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return last_os_error();
    // Windows opens no folder for reading data.
    if (S_ISDIR(st.st_mode)) return os_error(EISDIR);
    if (!S_ISREG(st.st_mode)) return make_error("not a regular file");
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    std::unique_ptr<ReadHandle> handle =
        std::make_unique<LinuxReadHandle>(fd.release(), static_cast<std::uint64_t>(st.st_size));
    return handle;
  }

  Status write_file(const std::string& path, std::string_view data) const override {
    return write_with(path, data, O_TRUNC);
  }

  Status append_file(const std::string& path, std::string_view data) const override {
    // O_APPEND: the kernel places each write at the end, so lines of concurrent writers
    // never interleave. write_all only loops on a short write (a full disk).
    return write_with(path, data, O_APPEND);
  }

  Status create_directories(const std::string& path) const override {
    auto h = host(path);
    if (!h) return std::move(h).take_error();
    const std::string& p = *h;
    struct stat st;
    if (::stat(p.c_str(), &st) == 0) {
      return S_ISDIR(st.st_mode) ? Status::success() : Status(os_error(EEXIST));
    }
    for (size_t pos = p.find('/', 1);; pos = p.find('/', pos + 1)) {
      std::string prefix = p.substr(0, pos);
      if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
        return last_os_error();
      }
      if (pos == std::string::npos) break;
    }
    if (::stat(p.c_str(), &st) != 0) return last_os_error();
    return S_ISDIR(st.st_mode) ? Status::success() : Status(os_error(EEXIST));
  }

  Status rename(const std::string& from, const std::string& to) const override {
    auto hf = host(from);
    if (!hf) return std::move(hf).take_error();
    auto ht = host(to);
    if (!ht) return std::move(ht).take_error();
    std::string target = *ht;
    bool same_file = same_inode(*hf, target);
    if (same_file) {
      // The mapping found the existing entry whatever its case; a rename that only
      // changes case must still give the file the new spelling.
      std::string given = winpath::file_name(to);
      size_t slash = target.rfind('/');
      if (!given.empty() && slash != std::string::npos) {
        target = target.substr(0, slash + 1) + given;
      }
    }
    if (::rename(hf->c_str(), target.c_str()) != 0) return last_os_error();
    // Two hard links of one file: POSIX leaves both, Windows replaces the target.
    if (same_file && *hf != target && *hf != *ht && ::access(hf->c_str(), F_OK) == 0 &&
        ::unlink(hf->c_str()) != 0) {
      return last_os_error();
    }
    return Status::success();
  }

  Status remove_file(const std::string& path) const override {
    auto h = host(path);
    if (!h) return std::move(h).take_error();
    if (::unlink(h->c_str()) != 0) return last_os_error();
    return Status::success();
  }

  Status remove_empty_dir(const std::string& path) const override {
    auto h = host(path);
    if (!h) return std::move(h).take_error();
    if (::rmdir(h->c_str()) != 0) return last_os_error();
    return Status::success();
  }

  Status remove_all(const std::string& path) const override {
    auto h = host(path);
    if (!h) return std::move(h).take_error();
    return remove_tree_at(AT_FDCWD, *h, true);
  }

  Result<std::string> canonical(const std::string& path) const override {
    // One open, and one read of the link /proc keeps for the open file, where realpath
    // reads the link of every component in turn. The path is opened as written first,
    // as every other call does, so an existing one is not looked up once more before.
    Fd opened(
        on_host(path, [](const std::string& h) { return ::open(h.c_str(), O_PATH | O_CLOEXEC); }));
    if (!opened.valid()) return last_os_error();
    const std::string proc_link = "/proc/self/fd/" + std::to_string(opened.get());
    char target[PATH_MAX];
    const ssize_t n = ::readlink(proc_link.c_str(), target, sizeof target);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof target && target[0] == '/' &&
        !std::string_view(target, static_cast<std::size_t>(n)).ends_with(" (deleted)")) {
      return from_host(root_, std::string(target, static_cast<std::size_t>(n)));
    }
    auto h = host(path);
    if (!h) return std::move(h).take_error();
    char* real = ::realpath(h->c_str(), nullptr);
    if (real == nullptr) return last_os_error();
    std::string resolved = real;
    std::free(real);
    return from_host(root_, resolved);
  }

  Result<FileIdentity> identity(const std::string& path) const override {
    struct stat st;
    if (on_host(path, [&](const std::string& h) { return ::stat(h.c_str(), &st); }) != 0) {
      return last_os_error();
    }
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino)};
  }

  Status set_times(const std::string& path, FileTime modified, FileTime accessed) const override {
    auto h = host(path);
    if (!h) return std::move(h).take_error();
    const struct timespec times[2] = {to_timespec(accessed), to_timespec(modified)};
    if (::utimensat(AT_FDCWD, h->c_str(), times, 0) != 0) return last_os_error();
    return Status::success();
  }

  Result<std::string> current_directory() const override {
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return last_os_error();
    std::string host_path = cwd;
    std::free(cwd);
    return from_host(root_, host_path);
  }

 private:
  // A folder's entries in the order NTFS gives; with `kinds_only` an entry is stat'ed only
  // where the host does not say its type.
  Result<std::vector<DirEntry>> list_entries(const std::string& path, bool kinds_only) const {
    int fd = on_host(path, [](const std::string& h) {
      return ::open(h.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    });
    if (fd < 0) return last_os_error();
    const Fd dir(fd);
    std::vector<DirEntry> out;
    // The entries straight from getdents64: a DIR stream would first ask the descriptor's
    // flags and kind again, two more system calls per folder.
    alignas(8) char block[32768];
    for (;;) {
      const ssize_t got = ::getdents64(dir.get(), block, sizeof block);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;  // the end, or an error, which ends the listing as readdir's does
      std::size_t records = 0;
      for (ssize_t at = 0; at < got; ++records) {
        at += reinterpret_cast<const struct dirent64*>(block + at)->d_reclen;
      }
      out.reserve(out.size() + records);
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const struct dirent64*>(block + at);
        at += e->d_reclen;
        const std::string_view listed = e->d_name;
        if (listed == "." || listed == "..") continue;
        std::string name(listed);
        if (kinds_only && e->d_type != DT_UNKNOWN) {
          out.push_back(kinds_entry(std::move(name), e->d_type));
          out.back().info.kinds_only = true;
          continue;
        }
        struct statx st;
        if (::statx(dir.get(), name.c_str(), AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW,
                    STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
          if (errno == ENOENT) continue;  // removed while listing
          out.push_back(kinds_entry(std::move(name), e->d_type));
          out.back().info.metadata_unread = true;
          continue;
        }
        FileInfo i = to_info(st, name);
        out.push_back(DirEntry{std::move(name), i});
      }
    }
    sort_as_ntfs_lists(out);
    return out;
  }

  // The order NTFS gives: by name with case folded (each name folded once), the entries
  // then moved into place along the cycles of that order, each once.
  static void sort_as_ntfs_lists(std::vector<DirEntry>& entries) {
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      keys.emplace_back(ascii_lower(entries[i].name), i);
    }
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
      const int folded = a.first.compare(b.first);
      return folded != 0 ? folded < 0 : entries[a.second].name < entries[b.second].name;
    });
    move_into_order(entries, keys, [](auto& key) -> std::size_t& { return key.second; });
  }

  // "dir\\file:stream" -> the file's path and the stream's name.
  static std::optional<std::pair<std::string, std::string>> named_stream(const std::string& path) {
    const std::size_t sep = path.find_last_of("\\/");
    const std::size_t name_start = sep == std::string::npos ? 0 : sep + 1;
    const std::size_t colon = path.find(':', std::max<std::size_t>(name_start, 2));
    if (colon == std::string::npos || colon == name_start) return std::nullopt;
    return std::make_pair(path.substr(0, colon), path.substr(colon + 1));
  }

  Result<std::string> read_stream(const std::string& file, const std::string& stream) const {
    auto h = host(file);
    if (!h) return std::move(h).take_error();
    const std::string attr = "user." + stream;
    for (;;) {
      const ssize_t size = ::getxattr(h->c_str(), attr.c_str(), nullptr, 0);
      if (size < 0) return errno == ENODATA ? os_error(ENOENT) : last_os_error();
      std::string out(static_cast<std::size_t>(size), '\0');
      const ssize_t got = ::getxattr(h->c_str(), attr.c_str(), out.data(), out.size());
      if (got < 0 && errno == ERANGE) continue;  // it grew in between
      if (got < 0) return last_os_error();
      out.resize(static_cast<std::size_t>(got));
      return out;
    }
  }

  // A NUL would silently cut the path short at the system call.
  Result<std::string> host(const std::string& windows_path) const {
    if (windows_path.find('\0') != std::string::npos) return os_error(EINVAL);
    return to_host(root_, windows_path);
  }

  // `call(host_path)` (below 0 with errno set when it fails) on the host path of
  // `windows_path`, tried first as written: to_host gives that very spelling whenever
  // the entry exists, so only a missing one pays for the case-ignoring search (a stat of
  // the whole path and listings) before the call is tried on what that finds.
  template <class Call>
  int on_host(const std::string& windows_path, Call&& call) const {
    if (windows_path.find('\0') != std::string::npos) {
      errno = EINVAL;
      return -1;
    }
    const std::string written = to_host_as_written(root_, windows_path);
    const int rc = call(written);
    if (rc >= 0 || (errno != ENOENT && errno != ENOTDIR)) return rc;
    const int first_error = errno;
    const std::string found = to_host(root_, windows_path);
    if (found == written) {
      errno = first_error;
      return rc;
    }
    return call(found);
  }

  Result<FileInfo> info(const std::string& path, bool follow) const {
    struct statx st;
    std::string used;
    const int flags = AT_STATX_SYNC_AS_STAT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
    if (on_host(path, [&](const std::string& h) {
          used = h;
          return ::statx(AT_FDCWD, h.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &st);
        }) != 0) {
      return last_os_error();
    }
    return to_info(st, last_host_component(used));
  }

  Status write_with(const std::string& path, std::string_view data, int mode_flag) const {
    auto h = host(path);
    if (!h) return std::move(h).take_error();
    Fd fd(::open(h->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | mode_flag, 0666));
    if (!fd.valid()) return last_os_error();
    if (Status s = write_all(fd.get(), data); !s) return s;
    if (fd.close() != 0) return last_os_error();
    return Status::success();
  }

  std::string root_;
};

}  // namespace

std::unique_ptr<FileSystem> make_file_system(std::string host_root) {
  return std::make_unique<LinuxFileSystem>(std::move(host_root));
}

}  // namespace corvantix::platform::linux_standin
