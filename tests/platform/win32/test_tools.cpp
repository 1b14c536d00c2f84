/*
 * Finds the helper programs beside the test binary and swaps one in for another program.
 * SwappedFile moves the target to a backup and copies the replacement in; its destructor undoes
 * both.
 */
#include "platform/win32/test_tools.h"

#include <windows.h>

#include "core/winpath.h"
#include "platform/win32/wide.h"

namespace corvantix::testing {

std::string test_tool(const std::string& name) {
  // The binary's own folder, not the build's host path: under Wine that is a Z: path.
  std::wstring self(MAX_PATH, L'\0');
  // A path that does not fit is cut and the buffer's size returned, so n == size means try again
  // with double: 260, then 520.
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n < self.size()) {
      self.resize(n);
      break;
    }
    self.resize(self.size() * 2);
  }
  return winpath::join(winpath::parent(platform::win32::from_wide(self)), name + ".exe");
}

SwappedFile::SwappedFile(const std::string& replacement, const std::string& target)
    : target_(platform::win32::to_wide(target)),
      backup_(platform::win32::to_wide(target + ".cvx-backup")) {
  CreateDirectoryW(platform::win32::to_wide(winpath::parent(target)).c_str(), nullptr);
  // False when there was no file to move; the destructor then just deletes the copy.
  had_original_ = MoveFileExW(target_.c_str(), backup_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  ok_ = CopyFileW(platform::win32::to_wide(replacement).c_str(), target_.c_str(), FALSE) != 0;
}

SwappedFile::~SwappedFile() {
  DeleteFileW(target_.c_str());
  if (had_original_) MoveFileExW(backup_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::string system32() {
  wchar_t buffer[MAX_PATH];
  const UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
  return platform::win32::from_wide(std::wstring_view(buffer, n));
}

}  // namespace corvantix::testing
