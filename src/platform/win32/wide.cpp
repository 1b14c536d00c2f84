/*
 * Converts text between UTF-8 and wide strings by passing it to the core converters and viewing
 * the same units under the other character type.
 */
#include "platform/win32/wide.h"

#include "core/text.h"

namespace corvantix::platform::win32 {

// wchar_t is a UTF-16 unit on Windows, so the two string types share one layout.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring to_wide(std::string_view utf8) {
  std::u16string u = utf8_to_utf16(utf8);
  return std::wstring(reinterpret_cast<const wchar_t*>(u.data()), u.size());
}

std::string from_wide(std::wstring_view utf16) {
  return utf16_to_utf8(
      std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()));
}

std::optional<std::string> from_wide_strict(std::wstring_view utf16) {
  for (size_t i = 0; i < utf16.size(); ++i) {
    const wchar_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      // D83D DE00 passes as a pair; D83D at the end or before 0041 gives nullopt.
      if (i + 1 >= utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF) {
        return std::nullopt;
      }
      // Steps over the low half, which the branch below would reject as unpaired.
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return std::nullopt;
    }
  }
  return from_wide(utf16);
}

}  // namespace corvantix::platform::win32
