// Test programs in the Wine prefix's System32: the file that was there is moved aside and
// comes back; a program that was not there is removed again. Never on real Windows, whose
// system programs these would replace.
#include <windows.h>

#include "core/winpath.h"
#include "platform/win32/test_tools.h"
#include "platform/win32/wide.h"
#include "platform/win32/wine.h"
#include "support/fake_powershell.h"

namespace corvantix::testing {

using platform::win32::to_wide;

namespace {

bool exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

bool put_test_program(TempRoot&, const std::string& tool, const std::string& target) {
  if (!running_under_wine()) return false;
  CreateDirectoryW(to_wide(winpath::parent(target)).c_str(), nullptr);
  const std::wstring wide = to_wide(target);
  if (exists(wide)) {
    MoveFileExW(wide.c_str(), to_wide(target + ".cvx-backup").c_str(), MOVEFILE_REPLACE_EXISTING);
  } else {
    // Nothing to bring back: the mark says the program is ours to remove.
    HANDLE mark = CreateFileW(to_wide(target + ".cvx-added").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
  }
  return CopyFileW(to_wide(test_tool(tool)).c_str(), wide.c_str(), FALSE) != 0;
}

void take_back_test_program(TempRoot& root, const std::string& target) {
  if (!running_under_wine()) return;
  auto& fs = *root.ctx().fs;
  for (const char* suffix : {".calls", ".turn"}) (void)fs.remove_file(target + suffix);
  (void)fs.remove_all(target + ".answers");
  const std::wstring wide = to_wide(target);
  const std::wstring backup = to_wide(target + ".cvx-backup");
  const std::wstring added = to_wide(target + ".cvx-added");
  if (exists(backup)) {
    DeleteFileW(wide.c_str());
    MoveFileExW(backup.c_str(), wide.c_str(), MOVEFILE_REPLACE_EXISTING);
  } else if (exists(added)) {
    DeleteFileW(wide.c_str());
  }
  DeleteFileW(added.c_str());
}

}  // namespace corvantix::testing
