#pragma once
// The network lists' PowerShell scripts, carried inside the executable (generated at
// build time from src/network/scripts/<name>.ps1 by cmake/embedded_scripts.cmake).
#include <string_view>

namespace corvantix::network {

// Prints the listening TCP sockets, then the UDP endpoints, as JSON (nothing when none).
std::string_view network_listening_script();
// Prints the established TCP connections as JSON (nothing when none).
std::string_view network_egress_script();

}  // namespace corvantix::network
