#pragma once
// Windows path texts as the system speaks them in both builds: drive letters,
// "\" separators (a "/" is accepted as one), case-insensitive comparison.
#include <string>
#include <string_view>
#include <vector>

namespace corvantix::winpath {

bool is_separator(char c);

// "C:\..." or "\\server\share\..." (also the "\\?\" forms).
bool is_absolute(std::string_view path);

// A drive letter, ":" and a separator ("C:\..."): the one form that can name neither
// another machine, nor a device, nor a place relative to the current folder.
bool is_drive_absolute(std::string_view path);

// Joins with exactly one "\" between the parts; an absolute `rest` replaces `base`.
std::string join(std::string_view base, std::string_view rest);
// join(base, rest) appended to `out`, which keeps its room: for a caller that joins
// many names in turn.
void append_joined(std::string& out, std::string_view base, std::string_view rest);

template <class... Parts>
std::string join_all(std::string_view base, Parts&&... parts) {
  std::string out(base);
  ((out = join(out, std::string_view(parts))), ...);
  return out;
}

// Folder part without its trailing separator; "C:\" for "C:\x"; empty for a bare name.
std::string parent(std::string_view path);
// Last component ("" for a root or a text ending in a separator).
std::string file_name(std::string_view path);
// Extension without the dot ("" when none): "a.tar.gz" gives "gz".
std::string extension(std::string_view path);

// Replaces every "/" with "\".
std::string to_backslashes(std::string_view path);

// Components between separators, empty ones dropped ("C:" is the first of "C:\x").
std::vector<std::string> components(std::string_view path);

// ASCII-case-insensitive equality after separator normalisation and with trailing
// separators ignored.
bool same_path(std::string_view a, std::string_view b);

// True when `path` is `folder` or lies below it (ASCII case folded, "/" as "\").
bool is_within(std::string_view path, std::string_view folder);

}  // namespace corvantix::winpath
