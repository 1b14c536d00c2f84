#pragma once
// UTF-8 texts of the ports to and from the UTF-16 texts of the Win32 API.
#include <optional>
#include <string>
#include <string_view>

namespace corvantix::platform::win32 {

std::wstring to_wide(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string from_wide(std::wstring_view utf16);
// Unresolved when the text holds an unpaired surrogate.
std::optional<std::string> from_wide_strict(std::wstring_view utf16);

}  // namespace corvantix::platform::win32
