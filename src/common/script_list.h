#pragma once
// Every PowerShell script the program carries, in one list (generated at build time by
// cmake/script_list.cmake from the subsystems' script folders and the built-in modules).
#include <span>
#include <string_view>

namespace corvantix {

struct ScriptFile {
  std::string_view path;  // relative to the source tree, "/"-separated
  std::string_view text;
};

std::span<const ScriptFile> every_script();

}  // namespace corvantix
