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

// How a launcher may find the programs it starts. An elevated process takes full paths
// only ("X:\..."): PATH holds folders that any process of the user can write (such as
// %LOCALAPPDATA%\Microsoft\WindowsApps), and a relative path is read against the current
// folder, so either would let a planted program run as administrator.
enum class ProgramLookup { search_path, full_paths_only };

// full_paths_only when this process's token is elevated, or when that cannot be read.
ProgramLookup process_program_lookup();

// The program a launch starts: a full path as written; otherwise, with search_path, a path
// as written and a bare name through search_path; none when nothing may be started.
std::optional<std::string> launch_program(const std::string& program, ProgramLookup lookup,
                                          std::string_view path_list, std::string_view extensions);

}  // namespace corvantix::platform::win32
