#pragma once
// The package managers' PowerShell commands, carried inside the executable (generated at
// build time from src/packages/scripts/<name>.ps1 by cmake/embedded_scripts.cmake). The
// package id reaches the upgrades in CORVANTIX_PACKAGE_ID.
#include <string_view>

namespace corvantix::packages {

std::string_view scoop_status_script();
std::string_view npm_outdated_script();
std::string_view scoop_update_script();
std::string_view npm_install_script();

}  // namespace corvantix::packages
