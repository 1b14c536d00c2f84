#pragma once
// Where Windows keeps its own programs. Child programs of the system are started
// by these full paths, never by a bare name (a planted copy could be found first).
#include <optional>
#include <string>

namespace corvantix::platform::win32 {

// GetSystemDirectoryW ("C:\Windows\System32"), unresolved when it fails.
std::optional<std::string> system_directory();
// The system directory joined with `name`; "C:\Windows\System32\<name>" when the
// directory cannot be read.
std::string system_program_path(const std::string& name);

}  // namespace corvantix::platform::win32
