#pragma once
// The removal's PowerShell scripts, carried inside the executable (generated at build
// time from src/cleanup/scripts/<name>.ps1 by cmake/embedded_scripts.cmake).
#include <string_view>

namespace corvantix::cleanup {

// Removes the firewall rules named in CORVANTIX_FIREWALL_RULE_NAMES (a JSON list).
std::string_view firewall_rule_removal_script();

}  // namespace corvantix::cleanup
