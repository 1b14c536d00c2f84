/*
 * Tells whether the process runs under Wine, by an export of ntdll.dll or else by a registry key;
 * the answer is found once and kept.
 */
#include "platform/win32/wine.h"

#include <windows.h>

namespace corvantix::testing {

bool running_under_wine() {
  static const bool wine = [] {
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
      if (GetProcAddress(ntdll, "wine_get_version") != nullptr) return true;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Wine", 0, KEY_READ, &key) == ERROR_SUCCESS) {
      RegCloseKey(key);
      return true;
    }
    return false;
  }();
  return wine;
}

}  // namespace corvantix::testing
