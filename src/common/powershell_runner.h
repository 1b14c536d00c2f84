#pragma once
// Runs one Windows PowerShell command text without a window.
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/context.h"

namespace corvantix {

// Standard output, decoded as UTF-8 (invalid sequences become U+FFFD), one leading
// byte-order mark removed and Unicode white space trimmed. Exit code and standard
// error are ignored; an empty text when PowerShell cannot be started.
std::string run_powershell(const platform::Context& ctx, std::string_view script);

// The same start, for callers that need to know why it failed: "powershell launch
// failed: <system text>" when PowerShell cannot be started; the trimmed standard error
// when the exit code is not 0 and standard error is not blank; otherwise standard
// output, decoded as UTF-8 (invalid sequences become U+FFFD) and not trimmed.
Result<std::string> run_powershell_result(const platform::Context& ctx, std::string_view script);

}  // namespace corvantix
