#include "platform/win32/com_ptr.h"

#include <cstdio>

#include "core/text.h"
#include "platform/win32/os_error.h"
#include "platform/win32/wide.h"

namespace corvantix::platform::win32 {

std::string hresult_text(HRESULT hr) {
  // A Win32 error in HRESULT dress reads as the other OS errors do.
  if (HRESULT_FACILITY(hr) == FACILITY_WIN32) return os_error_text(HRESULT_CODE(hr));
  char code[32];
  std::snprintf(code, sizeof code, "HRESULT 0x%08lX", static_cast<unsigned long>(hr));
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) text = trim_unicode(from_wide({buffer, length}));
  if (buffer != nullptr) LocalFree(buffer);
  return text.empty() ? std::string(code) : text + " (" + code + ")";
}

}  // namespace corvantix::platform::win32
