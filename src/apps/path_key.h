#pragma once
// How executable paths are compared: "/" as "\" and ASCII letters lower-cased.
#include <string>
#include <string_view>

namespace corvantix::apps {

std::string path_key(std::string_view text);

// Whether a path that another program wrote may be probed: only "X:\..." may. A UNC,
// device or NT form (\\host\share, \\?\UNC\..., \??\UNC\...) can make Windows connect to
// a host with the user's credentials, and a relative one would be read against the
// current folder; these paths come from keys any program can write.
bool may_probe(std::string_view path);

}  // namespace corvantix::apps
