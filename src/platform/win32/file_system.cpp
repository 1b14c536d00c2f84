// File-system port over the Win32 file API.
#include "platform/file_system.h"

#include <windows.h>

#include "core/winpath.h"
#include "platform/win32/file_time.h"
#include "platform/win32/handle.h"
#include "platform/win32/os_error.h"
#include "platform/win32/ports.h"
#include "platform/win32/wide.h"

namespace corvantix::platform::win32 {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// One WriteFile or ReadFile moves at most this much.
constexpr DWORD kMaxChunk = 1u << 30;

// Paths near MAX_PATH get the "\\?\" form so deep trees (a cleaner meets many) stay
// reachable; shorter ones are passed as written.
std::wstring os_path(const std::string& path) {
  std::wstring wide = to_wide(path);
  if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\?\\", 0) == 0 ||
      wide.rfind(L"\\\\.\\", 0) == 0) {
    return wide;
  }
  DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return wide;
}

// `reparse_tag` matters only when the attributes carry FILE_ATTRIBUTE_REPARSE_POINT.
FileInfo info_from(DWORD attributes, DWORD reparse_tag, DWORD size_high, DWORD size_low,
                   const FILETIME& created, const FILETIME& accessed, const FILETIME& modified) {
  FileInfo info;
  info.is_dir = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.is_symlink = is_name_surrogate(attributes, reparse_tag);
  info.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  info.hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  info.system = (attributes & FILE_ATTRIBUTE_SYSTEM) != 0;
  info.attributes = attributes;
  info.size = info.is_dir ? 0 : (static_cast<std::uint64_t>(size_high) << 32) | size_low;
  info.created = time_from_filetime(created);
  info.accessed = time_from_filetime(accessed);
  info.modified = time_from_filetime(modified);
  return info;
}

Result<WIN32_FILE_ATTRIBUTE_DATA> attribute_data(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return last_os_error();
  return data;
}

FileInfo info_from(const WIN32_FILE_ATTRIBUTE_DATA& d, DWORD reparse_tag) {
  return info_from(d.dwFileAttributes, reparse_tag, d.nFileSizeHigh, d.nFileSizeLow,
                   d.ftCreationTime, d.ftLastAccessTime, d.ftLastWriteTime);
}

// Opens for metadata only; directories too. A link at the end is followed unless
// `flags` holds FILE_FLAG_OPEN_REPARSE_POINT.
Result<UniqueHandle> open_for_metadata(const std::wstring& path, DWORD flags = 0) {
  UniqueHandle h(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
  if (!h) return last_os_error();
  return h;
}

// Stands for a tag that cannot be read: taken as a link, so a walk never enters
// what it cannot tell from a junction.
constexpr DWORD kUnreadableTag = IO_REPARSE_TAG_SYMLINK;

// The reparse tag of what `h` is open on, 0 for none.
DWORD handle_reparse_tag(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof info)) {
    return kUnreadableTag;
  }
  return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? info.ReparseTag : 0;
}

// The reparse tag of the last element of `path` itself, not of what it points at.
DWORD own_reparse_tag(const std::wstring& path) {
  auto h = open_for_metadata(path, FILE_FLAG_OPEN_REPARSE_POINT);
  return h ? handle_reparse_tag(h->get()) : kUnreadableTag;
}

struct FollowedInformation {
  BY_HANDLE_FILE_INFORMATION data;
  DWORD reparse_tag = 0;
};

Result<FollowedInformation> handle_information(const std::wstring& path) {
  auto h = open_for_metadata(path);
  if (!h) return std::move(h).take_error();
  FollowedInformation out;
  if (!GetFileInformationByHandle(h->get(), &out.data)) return last_os_error();
  if ((out.data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    out.reparse_tag = handle_reparse_tag(h->get());
  }
  return out;
}

Status write_all(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    const DWORD chunk = data.size() > kMaxChunk ? kMaxChunk : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!WriteFile(h, data.data(), chunk, &written, nullptr)) return last_os_error();
    data.remove_prefix(written);
  }
  return Status::success();
}

class Win32ReadHandle final : public ReadHandle {
 public:
  Win32ReadHandle(UniqueHandle h, std::uint64_t size) : h_(std::move(h)), size_(size) {}

  Result<std::string> read_at(std::uint64_t offset, std::size_t size) const override {
    std::string out(size, '\0');
    std::size_t got = 0;
    // A short read before the end is continued, so only the end gives fewer bytes.
    while (got < size) {
      const std::size_t left = size - got;
      const DWORD chunk = left > kMaxChunk ? kMaxChunk : static_cast<DWORD>(left);
      const std::uint64_t at = offset + got;
      OVERLAPPED position{};
      position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
      position.OffsetHigh = static_cast<DWORD>(at >> 32);
      DWORD read = 0;
      if (!ReadFile(h_.get(), out.data() + got, chunk, &read, &position)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        return last_os_error();
      }
      if (read == 0) break;
      got += read;
    }
    out.resize(got);
    return out;
  }

  std::uint64_t size() const override { return size_; }

 private:
  UniqueHandle h_;
  std::uint64_t size_;
};

// Without its trailing separators, except for a drive root ("C:\").
std::string without_trailing_separators(std::string path) {
  while (path.size() > 1 && winpath::is_separator(path.back()) &&
         !(path.size() == 3 && path[1] == ':')) {
    path.pop_back();
  }
  return path;
}

bool is_directory(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Status remove_tree(const std::string& path) {
  const std::wstring wide = os_path(path);
  auto data = attribute_data(wide);
  if (!data) return std::move(data).take_error();
  const DWORD a = data->dwFileAttributes;
  if ((a & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    if (!DeleteFileW(wide.c_str())) return last_os_error();
    return Status::success();
  }
  // A junction or directory link is removed itself; what it points at is left alone.
  if ((a & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    WIN32_FIND_DATAW entry;
    FindHandle find(FindFirstFileExW(os_path(winpath::join(path, "*")).c_str(), FindExInfoBasic,
                                     &entry, FindExSearchNameMatch, nullptr, 0));
    if (!find) return last_os_error();
    do {
      const std::wstring_view name(entry.cFileName);
      if (name == L"." || name == L"..") continue;
      Status s = remove_tree(winpath::join(path, from_wide(name)));
      if (!s) return s;
    } while (FindNextFileW(find.get(), &entry));
    if (GetLastError() != ERROR_NO_MORE_FILES) return last_os_error();
  }
  if (!RemoveDirectoryW(wide.c_str())) return last_os_error();
  return Status::success();
}

class Win32FileSystem final : public FileSystem {
 public:
  bool exists(const std::string& path) const override {
    return GetFileAttributesW(os_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  Result<FileInfo> stat(const std::string& path) const override {
    const std::wstring wide = os_path(path);
    auto data = attribute_data(wide);
    if (!data) return std::move(data).take_error();
    // Only a link needs a handle to reach its target; files held open without
    // sharing (the page file) can still be described from their attributes.
    if ((data->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return info_from(*data, 0);
    // A compressed, deduplicated or cloud file is described by itself.
    if (const DWORD tag = own_reparse_tag(wide); !is_name_surrogate(data->dwFileAttributes, tag)) {
      return info_from(*data, tag);
    }
    auto target = handle_information(wide);
    if (!target) return std::move(target).take_error();
    const BY_HANDLE_FILE_INFORMATION& t = target->data;
    return info_from(t.dwFileAttributes, target->reparse_tag, t.nFileSizeHigh, t.nFileSizeLow,
                     t.ftCreationTime, t.ftLastAccessTime, t.ftLastWriteTime);
  }

  Result<FileInfo> lstat(const std::string& path) const override {
    const std::wstring wide = os_path(path);
    auto data = attribute_data(wide);
    if (!data) return std::move(data).take_error();
    const bool reparse = (data->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return info_from(*data, reparse ? own_reparse_tag(wide) : 0);
  }

  Result<std::vector<DirEntry>> list_dir(const std::string& path) const override {
    std::vector<DirEntry> entries;
    WIN32_FIND_DATAW entry;
    FindHandle find(FindFirstFileExW(os_path(winpath::join(path, "*")).c_str(), FindExInfoBasic,
                                     &entry, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH));
    if (!find) {
      const DWORD code = GetLastError();
      // A drive root with nothing in it has no "." entry to find.
      if (code == ERROR_FILE_NOT_FOUND && is_directory(os_path(path))) return entries;
      return os_error(code);
    }
    do {
      const std::wstring_view name(entry.cFileName);
      if (name == L"." || name == L"..") continue;
      // The listing carries the tag of a reparse point; where it gives none (no real
      // tag is 0), the entry's own handle is asked.
      DWORD tag = 0;
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        tag = entry.dwReserved0 != 0
                  ? entry.dwReserved0
                  : own_reparse_tag(os_path(winpath::join(path, from_wide(name))));
      }
      entries.push_back(
          {from_wide(name),
           info_from(entry.dwFileAttributes, tag, entry.nFileSizeHigh, entry.nFileSizeLow,
                     entry.ftCreationTime, entry.ftLastAccessTime, entry.ftLastWriteTime)});
    } while (FindNextFileW(find.get(), &entry));
    if (GetLastError() != ERROR_NO_MORE_FILES) return last_os_error();
    return entries;
  }

  Result<std::string> read_file(const std::string& path) const override {
    UniqueHandle h(CreateFileW(os_path(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return last_os_error();
    std::string content;
    LARGE_INTEGER size;
    if (GetFileSizeEx(h.get(), &size) && size.QuadPart > 0) {
      content.reserve(static_cast<size_t>(size.QuadPart));
    }
    char buffer[64 * 1024];
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(h.get(), buffer, sizeof buffer, &got, nullptr)) return last_os_error();
      if (got == 0) break;
      content.append(buffer, got);
    }
    return content;
  }

  Result<std::unique_ptr<ReadHandle>> open_read(const std::string& path) const override {
    UniqueHandle h(CreateFileW(os_path(path).c_str(), GENERIC_READ, kShareAll, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return last_os_error();
    // A device or pipe (a link may lead to one) is no file: reading one can wait forever.
    if (GetFileType(h.get()) != FILE_TYPE_DISK) return make_error("not a regular file");
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h.get(), &size)) return last_os_error();
    std::unique_ptr<ReadHandle> handle =
        std::make_unique<Win32ReadHandle>(std::move(h), static_cast<std::uint64_t>(size.QuadPart));
    return handle;
  }

  Status write_file(const std::string& path, std::string_view data) const override {
    UniqueHandle h(CreateFileW(os_path(path).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return last_os_error();
    return write_all(h.get(), data);
  }

  Status append_file(const std::string& path, std::string_view data) const override {
    // Without FILE_WRITE_DATA every write lands at the current end, so lines from
    // several writers never overwrite each other; FILE_READ_DATA only allows the lock.
    UniqueHandle h(CreateFileW(os_path(path).c_str(), FILE_APPEND_DATA | FILE_READ_DATA, kShareAll,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return last_os_error();
    // Windows keeps each append whole by itself; Wine finds the end and writes in two
    // steps, so appenders also take turns on one byte far past any real end (readers
    // never reach it). Should the lock fail, the append still happens.
    OVERLAPPED turn{};
    turn.Offset = 0xFFFFFFFEu;
    turn.OffsetHigh = 0x7FFFFFFFu;
    const bool locked = LockFileEx(h.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn);
    Status written = write_all(h.get(), data);
    if (locked) UnlockFileEx(h.get(), 0, 1, 0, &turn);
    return written;
  }

  Status create_directories(const std::string& path) const override {
    const std::string dir = without_trailing_separators(path);
    const std::wstring wide = os_path(dir);
    if (is_directory(wide)) return Status::success();
    if (CreateDirectoryW(wide.c_str(), nullptr)) return Status::success();
    DWORD code = GetLastError();
    if (code == ERROR_PATH_NOT_FOUND) {
      const std::string up = winpath::parent(dir);
      if (!up.empty() && up != dir) {
        Status s = create_directories(up);
        if (!s) return s;
        if (CreateDirectoryW(wide.c_str(), nullptr)) return Status::success();
        code = GetLastError();
      }
    }
    // Another creator may have won the race.
    if (code == ERROR_ALREADY_EXISTS && is_directory(wide)) return Status::success();
    return os_error(code);
  }

  Status rename(const std::string& from, const std::string& to) const override {
    if (!MoveFileExW(os_path(from).c_str(), os_path(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
      return last_os_error();
    }
    return Status::success();
  }

  Status remove_file(const std::string& path) const override {
    if (!DeleteFileW(os_path(path).c_str())) return last_os_error();
    return Status::success();
  }

  Status remove_empty_dir(const std::string& path) const override {
    if (!RemoveDirectoryW(os_path(path).c_str())) return last_os_error();
    return Status::success();
  }

  Status remove_all(const std::string& path) const override {
    if (!exists(path)) return Status::success();
    return remove_tree(path);
  }

  Result<std::string> canonical(const std::string& path) const override {
    auto h = open_for_metadata(os_path(path));
    if (!h) return std::move(h).take_error();
    // The longest path Windows has, so one call always fits.
    std::wstring buffer(32768, L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(h->get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return last_os_error();
    if (length >= buffer.size()) return os_error(ERROR_FILENAME_EXCED_RANGE);
    buffer.resize(length);
    std::wstring_view result(buffer);
    if (result.rfind(L"\\\\?\\UNC\\", 0) == 0) {
      return "\\\\" + from_wide(result.substr(8));
    }
    if (result.size() >= 7 && result.rfind(L"\\\\?\\", 0) == 0 && result[5] == L':' &&
        result[6] == L'\\') {
      return from_wide(result.substr(4));
    }
    return from_wide(result);
  }

  Result<FileIdentity> identity(const std::string& path) const override {
    auto followed = handle_information(os_path(path));
    if (!followed) return std::move(followed).take_error();
    const BY_HANDLE_FILE_INFORMATION& data = followed->data;
    FileIdentity id;
    id.volume = data.dwVolumeSerialNumber;
    id.index = (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
    return id;
  }

  Status set_times(const std::string& path, FileTime modified, FileTime accessed) const override {
    const std::uint64_t write_ticks = ticks_from_time(modified);
    const std::uint64_t access_ticks = ticks_from_time(accessed);
    // FILETIME starts in 1601, and a zero one means "leave unchanged" to SetFileTime.
    if (static_cast<std::int64_t>(write_ticks) <= 0 ||
        static_cast<std::int64_t>(access_ticks) <= 0) {
      return os_error(ERROR_INVALID_PARAMETER);
    }
    UniqueHandle h(CreateFileW(os_path(path).c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) return last_os_error();
    const FILETIME write = filetime_from_ticks(write_ticks);
    const FILETIME access = filetime_from_ticks(access_ticks);
    if (!SetFileTime(h.get(), nullptr, &access, &write)) return last_os_error();
    return Status::success();
  }

  Result<std::string> read_file_no_follow(const std::string& path) const override {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction itself, which the checks below
    // then refuse; no share for writing, so the content cannot change while it is read.
    UniqueHandle h(CreateFileW(os_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) return last_os_error();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.get(), &info)) return last_os_error();
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        GetFileType(h.get()) != FILE_TYPE_DISK) {
      return make_error("not a regular file");
    }
    if (info.nNumberOfLinks != 1) return make_error("the file has more than one link");
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(h.get(), buffer, sizeof buffer, &got, nullptr)) return last_os_error();
      if (got == 0) break;
      content.append(buffer, got);
    }
    return content;
  }

  Status create_new_file(const std::string& path, std::string_view data) const override {
    // CREATE_NEW fails on any existing entry; with FILE_FLAG_OPEN_REPARSE_POINT a link
    // at the name counts as one and is never followed.
    UniqueHandle h(CreateFileW(os_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) return last_os_error();
    if (Status s = write_all(h.get(), data); !s) return s;
    if (!FlushFileBuffers(h.get())) return last_os_error();
    if (!CloseHandle(h.release())) return last_os_error();
    return Status::success();
  }

  Result<std::string> current_directory() const override {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
      if (n == 0) return last_os_error();
      if (n < path.size()) {
        path.resize(n);
        return from_wide(path);
      }
      path.resize(n);  // n counts the terminator when the buffer was too small
    }
  }
};

}  // namespace

std::unique_ptr<FileSystem> make_file_system() { return std::make_unique<Win32FileSystem>(); }

}  // namespace corvantix::platform::win32
