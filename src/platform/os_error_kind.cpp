/*
 * Reads the code from the end of the text, so when a message nests several marks the last one
 * counts.
 */
#include "platform/os_error_kind.h"

namespace corvantix::platform {

std::optional<long> os_error_code(std::string_view error_text) {
  constexpr std::string_view mark = " (os error ";
  if (!error_text.ends_with(')')) return std::nullopt;
  const std::size_t at = error_text.rfind(mark);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view digits =
      error_text.substr(at + mark.size(), error_text.size() - 1 - at - mark.size());
  // Nine digits at most keep the code below 1000000000, which fits even a 32-bit long.
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  long code = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    code = code * 10 + (c - '0');
  }
  return code;
}

}  // namespace corvantix::platform
