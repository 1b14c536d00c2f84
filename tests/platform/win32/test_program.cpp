// Test programs in the Wine prefix's System32: the file that was there is moved aside
// and comes back. Never on real Windows, whose system programs these would replace.
#include <windows.h>

#include "core/winpath.h"
#include "platform/win32/test_tools.h"
#include "platform/win32/wide.h"
#include "platform/win32/wine.h"
#include "support/fake_powershell.h"

namespace corvantix::testing {

using platform::win32::to_wide;

bool put_test_program(TempRoot&, const std::string& tool, const std::string& target) {
  if (!running_under_wine()) return false;
  CreateDirectoryW(to_wide(winpath::parent(target)).c_str(), nullptr);
  const std::wstring backup = to_wide(target + ".cvx-backup");
  MoveFileExW(to_wide(target).c_str(), backup.c_str(), MOVEFILE_REPLACE_EXISTING);
  return CopyFileW(to_wide(test_tool(tool)).c_str(), to_wide(target).c_str(), FALSE) != 0;
}

void take_back_test_program(TempRoot& root, const std::string& target) {
  if (!running_under_wine()) return;
  auto& fs = *root.ctx().fs;
  for (const char* suffix : {".calls", ".turn"}) (void)fs.remove_file(target + suffix);
  (void)fs.remove_all(target + ".answers");
  const std::wstring backup = to_wide(target + ".cvx-backup");
  if (GetFileAttributesW(backup.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  DeleteFileW(to_wide(target).c_str());
  MoveFileExW(backup.c_str(), to_wide(target).c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace corvantix::testing
