/*
 * Opens an existing file for reading while sharing it with other readers only, so later attempts
 * to open it for writing or deletion fail as long as the returned object lives. The size is taken
 * once at open, and each read names its own offset.
 */
#include "platform/file_guard.h"

#include <windows.h>

#include "platform/win32/handle.h"
#include "platform/win32/os_error.h"
#include "platform/win32/wide.h"

namespace corvantix::platform {

namespace {

class GuardedFile final : public ReadHandle {
 public:
  GuardedFile(win32::UniqueHandle file, std::uint64_t size) : file_(std::move(file)), size_(size) {}

  Result<std::string> read_at(std::uint64_t offset, std::size_t size) const override {
    std::string out(size, '\0');
    OVERLAPPED at{};
    // The 64-bit offset travels as two halves: 0x100000005 becomes Offset 5 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(file_.get(), out.data(), static_cast<DWORD>(size), &got, &at)) {
      const DWORD code = GetLastError();
      // A positioned read starting at or past the end fails with this code; got is then 0, so the
      // caller receives an empty string, not an error.
      if (code != ERROR_HANDLE_EOF) return win32::os_error(code);
    }
    out.resize(got);
    return out;
  }

  std::uint64_t size() const override { return size_; }

 private:
  win32::UniqueHandle file_;
  std::uint64_t size_;
};

}  // namespace

Result<std::unique_ptr<ReadHandle>> open_read_denying_changes(const Context&,
                                                              const std::string& path) {
  win32::UniqueHandle file(CreateFileW(win32::to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return win32::last_os_error();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return win32::last_os_error();
  return std::unique_ptr<ReadHandle>(
      std::make_unique<GuardedFile>(std::move(file), static_cast<std::uint64_t>(size.QuadPart)));
}

}  // namespace corvantix::platform
