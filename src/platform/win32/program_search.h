#pragma once
// The executable search of the process port.
#include <optional>
#include <string>
#include <string_view>

namespace corvantix::platform::win32 {

// Looks for the bare file name `name` in the folders of `path_list` (";"-separated,
// entries may be quoted). Empty and relative entries are skipped, so nothing is
// found through the current folder. In each folder the name is tried as written
// when it has an extension, then with each extension of `extensions` (PATHEXT;
// ".COM;.EXE;.BAT;.CMD" when empty) unless it already ends in one of them.
std::optional<std::string> search_path(const std::string& name, std::string_view path_list,
                                       std::string_view extensions);

}  // namespace corvantix::platform::win32
