#pragma once
// The tweaks' PowerShell scripts, carried inside the executable (generated at build time
// from src/tweaks/scripts/<name>.ps1 by cmake/embedded_scripts.cmake).
#include <string_view>

namespace corvantix::tweaks {

// Writes one registry value; its slots 'KEY_PATH', 'VALUE_NAME', VALUE_TEXT and VALUE_TYPE
// are filled by registry_dword_script.
std::string_view dword_write_script();

}  // namespace corvantix::tweaks
