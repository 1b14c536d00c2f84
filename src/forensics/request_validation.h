#pragma once
// The bounds of a page request, checked before anything is read: artifactId 1 to 64
// bytes of a-z, 0-9 and single inner dashes; a window of at most 3650 days; a scope
// id of 1 to 64 bytes of ASCII letters, digits, "-" and "_"; a scope path of 1 to 32768
// bytes without NUL; maxRecords 1 to 100000; timeoutMs 1 to 300000; a cursor of 1 to
// 1024 bytes without white space or controls.
#include <optional>
#include <string>

#include "forensics/read_request.h"

namespace corvantix::forensics {

inline constexpr std::uint64_t kMaxRecordsHardCap = 100000;
inline constexpr std::uint64_t kTimeoutMsHardCap = 300000;

// The first failed check's text, in the fixed order of the checks; nothing when valid.
std::optional<std::string> validate_read_request(const ForensicReadRequest& request);

// The character as the validation messages show it: in single quotes, with \t \r \n
// \\ \' \0 and \u{hex} for what cannot be shown as it is (controls, combining marks).
std::string char_literal(char32_t c);

}  // namespace corvantix::forensics
