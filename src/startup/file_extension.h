#pragma once
// The extension of a file name as the login-item scan and the backup listing judge it.
#include <string_view>

namespace corvantix::startup {

// The text after the last dot of `name`; none ("" and false) when the name has no dot,
// when its only dot is its first character, or when it is "..".
bool has_extension_ignoring_case(std::string_view name, std::string_view extension);

}  // namespace corvantix::startup
