/*
 * Converts text in the active ANSI code page to UTF-8 by way of UTF-16. Empty input, input too
 * long for an int length and a failed conversion all give an empty string.
 */
#include "platform/ansi_text.h"

#include <windows.h>

#include <limits>

#include "platform/win32/wide.h"

namespace corvantix::platform {

std::string ansi_to_utf8(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return {};
  }
  const int length = static_cast<int>(bytes.size());
  // With no output buffer the call only counts the units needed.
  const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
  if (units <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, wide.data(), units);
  return win32::from_wide(wide);
}

}  // namespace corvantix::platform
