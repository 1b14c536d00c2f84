#pragma once
// Paths written in module configurations: a leading "~" is the user's profile folder,
// %NAME% the value of an environment variable.
#include <string>
#include <string_view>

#include "platform/context.h"

namespace corvantix {

// Never fails: whatever cannot be resolved (the profile folder, an unset variable, an
// unclosed "%") stays as written. A variable is looked up by its name as written,
// then by the upper-cased name; inserted values are not read again. No separator
// conversion, trimming or existence check.
std::string expand_path(const platform::Context& ctx, std::string_view text);

// Upper case of a UTF-8 text, for variable names: ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic (with the expansions such as "ß" -> "SS"); other characters
// are kept as they are.
std::string upper_case_name(std::string_view text);

}  // namespace corvantix
