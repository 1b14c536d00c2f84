#include "platform/win32/com_ptr.h"

#include <cstdio>

#include "platform/win32/os_error.h"

namespace corvantix::platform::win32 {

std::string hresult_text(HRESULT hr) {
  // A Win32 error in HRESULT dress reads as the other OS errors do.
  if (HRESULT_FACILITY(hr) == FACILITY_WIN32) return os_error_text(HRESULT_CODE(hr));
  char code[32];
  std::snprintf(code, sizeof code, "HRESULT 0x%08lX", static_cast<unsigned long>(hr));
  const std::string text = system_message(static_cast<DWORD>(hr));
  return text.empty() ? std::string(code) : text + " (" + code + ")";
}

}  // namespace corvantix::platform::win32
