#pragma once
// Paths written in module configurations: a leading "~" is the user's profile folder,
// %NAME% the value of an environment variable.
#include <string>
#include <string_view>

#include "platform/context.h"

namespace corvantix {

// Never fails: whatever cannot be resolved (the profile folder, an unset variable, an
// unclosed "%") stays as written. A variable is looked up by its name as written,
// then by the name upper-cased (unicode_upper); inserted values are not read again. No separator
// conversion, trimming or existence check.
std::string expand_path(const platform::Context& ctx, std::string_view text);

}  // namespace corvantix
