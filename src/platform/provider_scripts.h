#pragma once
// The registry provider port's PowerShell scripts, carried inside the executable
// (generated at build time from src/platform/scripts/<name>.ps1 by
// cmake/embedded_scripts.cmake). Each takes the key path from CORVANTIX_KEY.
#include <string_view>

namespace corvantix::platform {

std::string_view legacy_disable_add_script();
std::string_view legacy_disable_remove_script();
std::string_view underscore_prefix_script();
std::string_view underscore_drop_script();

}  // namespace corvantix::platform
