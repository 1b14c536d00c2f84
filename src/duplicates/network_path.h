#pragma once
// The path texts of the duplicate finder: the display form of a path the system
// resolved, the comparison key of roots and seen files, and whether a path lies on the
// network. All are text rules; only is_network_path asks the drive type of a letter,
// through the process-wide per-letter answers.
#include <string>
#include <string_view>

#include "platform/context.h"

namespace corvantix::duplicates {

// Invalid UTF-8 becomes U+FFFD; then "\\?\UNC\" (exactly so) becomes "\\", else a
// leading "\\?\" is removed.
std::string strip_verbatim_prefix(std::string_view path);

// ASCII letters in lower case, every "/" as "\".
std::string path_key(std::string_view text);

// A UNC path ("\\server\...", "\\?\UNC\...", any text starting with two separators) or a
// path on a drive letter that the volumes port reports as a network drive. Never
// touches the path itself.
bool is_network_path(const platform::Context& ctx, std::string_view path);

}  // namespace corvantix::duplicates
