#pragma once
// A stored value that is not valid Unicode, as people can read it in a message: within
// double quotes, `"` and `\` escaped, tab, carriage return, line feed and NUL as \t, \r,
// \n and \0, other control characters as \u{7f}; a byte that is not part of valid UTF-8
// as \xFF, an unpaired UTF-16 surrogate as \u{d800}.
#include <string>
#include <string_view>

namespace corvantix {

std::string quoted_bytes(std::string_view bytes);
std::string quoted_utf16(std::u16string_view units);

}  // namespace corvantix
