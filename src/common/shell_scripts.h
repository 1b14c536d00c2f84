#pragma once
// The shell routines' PowerShell scripts, carried inside the executable (generated at
// build time from src/common/scripts/<name>.ps1 by cmake/embedded_scripts.cmake).
#include <string_view>

namespace corvantix {

// Prints True when this process's user holds the Administrators role, else False.
std::string_view elevation_check_script();

}  // namespace corvantix
