#pragma once
// What kind of failure a port's error is, where a caller must tell a place that is not
// there from one that is there but cannot be reached (access denied and the like). Every
// port error ends in the system's code, "<text> (os error N)", and the kind is read from
// that code.
#include <optional>
#include <string_view>

namespace corvantix::platform {

// The N of a trailing " (os error N)"; none for a text without one.
std::optional<long> os_error_code(std::string_view error_text);

// ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND on Windows; ENOENT or ENOTDIR in the
// stand-in (a file where a folder should be is Windows' missing path).
bool is_not_found_error(std::string_view error_text);

}  // namespace corvantix::platform
