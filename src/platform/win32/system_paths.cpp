/*
 * Asks Windows for its system directory and joins program names to it, falling back to the usual
 * location when the query fails or the path exceeds the buffer.
 */
#include "platform/win32/system_paths.h"

#include <windows.h>

#include "core/winpath.h"
#include "platform/win32/wide.h"

namespace corvantix::platform::win32 {

std::optional<std::string> system_directory() {
  wchar_t buffer[MAX_PATH + 1];
  const UINT length = GetSystemDirectoryW(buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return std::nullopt;
  return from_wide({buffer, length});
}

std::string system_program_path(const std::string& name) {
  return winpath::join(system_directory().value_or("C:\\Windows\\System32"), name);
}

}  // namespace corvantix::platform::win32
