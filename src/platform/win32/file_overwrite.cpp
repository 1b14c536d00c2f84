// In-place overwrite port over CreateFileW: OPEN_EXISTING (no creation, no truncation),
// write access only, every kind of sharing, and FILE_FLAG_OPEN_REPARSE_POINT so that a
// link or junction is opened itself and shows as one.
#include "platform/file_overwrite.h"

#include <windows.h>

#include "platform/win32/handle.h"
#include "platform/win32/os_error.h"
#include "platform/win32/wide.h"

namespace corvantix::platform {

namespace {

// One WriteFile moves at most this much.
constexpr std::size_t kMaxWrite = 1u << 30;

// Pairs the open handle with attributes and type captured at open. The answers therefore concern
// the opened object, even if its path later names another, and are not refreshed afterwards.
class Win32OverwriteHandle final : public OverwriteHandle {
 public:
  Win32OverwriteHandle(win32::UniqueHandle file, const BY_HANDLE_FILE_INFORMATION& info, DWORD type)
      : file_(std::move(file)), info_(info), type_(type) {}

  bool is_link() const override {
    return (info_.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }
  bool is_regular() const override {
    // A link to a file can pass this test as well, so is_link has to be asked separately.
    return type_ == FILE_TYPE_DISK && (info_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  std::uint64_t link_count() const override { return info_.nNumberOfLinks; }

  // Writes continue from the handle's file pointer; this moves it back to byte 0 so the next pass
  // covers the same bytes again.
  Status rewind() override {
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(file_.get(), zero, nullptr, FILE_BEGIN)) return win32::last_os_error();
    return Status::success();
  }

  Result<std::size_t> write(std::string_view data) override {
    DWORD written = 0;
    // The size is capped before it is narrowed to 32 bits; a plain cast would turn 4 GiB into 0.
    // Given 3 GiB, one call writes at most 1 GiB, so the caller must go on from the returned
    // count.
    const DWORD size = static_cast<DWORD>(data.size() < kMaxWrite ? data.size() : kMaxWrite);
    if (!WriteFile(file_.get(), data.data(), size, &written, nullptr)) {
      return win32::last_os_error();
    }
    return static_cast<std::size_t>(written);
  }

  Status flush() override {
    if (!FlushFileBuffers(file_.get())) return win32::last_os_error();
    return Status::success();
  }

 private:
  win32::UniqueHandle file_;
  BY_HANDLE_FILE_INFORMATION info_;
  DWORD type_;
};

class Win32FileOverwriter final : public FileOverwriter {
 public:
  Result<std::unique_ptr<OverwriteHandle>> open(const std::string& path) const override {
    win32::UniqueHandle file(CreateFileW(win32::to_wide(path).c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                         nullptr));
    if (!file) return win32::last_os_error();
    BY_HANDLE_FILE_INFORMATION info;
    // Asking the handle rather than the path ensures the facts describe the very object that will
    // be written.
    if (!GetFileInformationByHandle(file.get(), &info)) return win32::last_os_error();
    const DWORD type = GetFileType(file.get());
    return std::unique_ptr<OverwriteHandle>(
        std::make_unique<Win32OverwriteHandle>(std::move(file), info, type));
  }
};

}  // namespace

std::unique_ptr<FileOverwriter> make_system_file_overwriter() {
  return std::make_unique<Win32FileOverwriter>();
}

}  // namespace corvantix::platform
