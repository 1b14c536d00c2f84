#pragma once
// Environment blocks for CreateProcessW (CREATE_UNICODE_ENVIRONMENT).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace corvantix::platform::win32 {

using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The calling process's environment as "NAME=value" entries, in block order; the
// hidden "=C:=C:\dir" entries included.
std::vector<std::wstring> current_environment_entries();

// The name part of an entry; a leading "=" belongs to the name ("=C:").
std::wstring_view environment_entry_name(std::wstring_view entry);

// `inherited` with `changes` applied (a value sets, no value removes; names compare
// case-insensitively and a change's spelling wins), sorted by name without regard
// to case as Windows expects, every entry NUL-terminated and one NUL closing the
// block. A name that is empty or holds "=" or NUL, or a value holding NUL, is refused.
Result<std::wstring> build_environment_block(const std::vector<std::wstring>& inherited,
                                             const EnvChanges& changes);

}  // namespace corvantix::platform::win32
