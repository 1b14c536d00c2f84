#include "platform/win32/test_tools.h"

#include <windows.h>

#include "core/winpath.h"
#include "platform/win32/wide.h"

namespace corvantix::testing {

std::string test_tool(const std::string& name) {
  // The binary's own folder, not the build's host path: under Wine that is a Z: path.
  std::wstring self(MAX_PATH, L'\0');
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

}  // namespace corvantix::testing
