#pragma once
// How executable paths are compared: "/" as "\" and ASCII letters lower-cased.
#include <string>
#include <string_view>

namespace corvantix::apps {

std::string path_key(std::string_view text);

// Two separators at the start: a UNC or device path. Such a path is never probed:
// touching \\host\share\x.exe makes Windows connect to that host with the user's
// credentials, and these paths come from keys any program can write.
bool is_remote_form(std::string_view path);

}  // namespace corvantix::apps
