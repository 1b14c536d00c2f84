#pragma once
// Full Unicode lower-casing of a text, for searches that ignore letter case beyond ASCII.
#include <string>
#include <string_view>

namespace corvantix::cleanup {

// The same as corvantix::unicode_lower: full mappings (İ becomes "i" and U+0307), a
// capital sigma at the end of a word becomes "ς". Invalid UTF-8 reads as U+FFFD.
std::string unicode_lower(std::string_view text);

}  // namespace corvantix::cleanup
