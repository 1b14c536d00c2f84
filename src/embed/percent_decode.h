#pragma once
// Percent-decoding of request paths.
#include <string>
#include <string_view>

namespace corvantix::embed {

// Replaces every "%" followed by two hex digits with that byte. A "%" without two
// hex digits after it stays as it is; "+" is not a blank in a path.
std::string percent_decode(std::string_view text);

}  // namespace corvantix::embed
