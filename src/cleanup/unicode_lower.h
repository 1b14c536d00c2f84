#pragma once
// Full Unicode lower-casing of a text, for searches that ignore letter case beyond ASCII.
#include <string>
#include <string_view>

namespace corvantix::cleanup {

// Every code point by its lower-case mapping (İ becomes "i" and U+0307; the context rule
// of a final sigma is not applied). Invalid UTF-8 reads as U+FFFD.
std::string unicode_lower(std::string_view text);

}  // namespace corvantix::cleanup
