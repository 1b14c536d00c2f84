#pragma once
// Runs one Windows PowerShell command text without a window.
#include <string>
#include <string_view>

#include "platform/context.h"

namespace corvantix {

// Standard output, decoded as UTF-8 (invalid sequences become U+FFFD), one leading
// byte-order mark removed and Unicode white space trimmed. Exit code and standard
// error are ignored; an empty text when PowerShell cannot be started.
std::string run_powershell(const platform::Context& ctx, std::string_view script);

}  // namespace corvantix
