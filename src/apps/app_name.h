#pragma once
// Program names reduced for comparison with folder and file names.
#include <string>
#include <string_view>
#include <vector>

namespace corvantix::apps {

// Only the letters and digits (ASCII, and every character with the Unicode Alphabetic or
// Numeric property), in their order; ASCII upper-case letters lower-cased, other letters
// keep their case: "Foo Bar 2.0 (x64)" gives "foobar20x64".
std::string normalize_app_name(std::string_view text);

// The words of a display name worth matching against executable names: runs of letters
// and digits, ASCII lower-cased, of at least 5 bytes and not a stop word ("setup",
// "update", "installer", ...). In the order of the name.
std::vector<std::string> app_name_tokens(std::string_view display_name);

}  // namespace corvantix::apps
