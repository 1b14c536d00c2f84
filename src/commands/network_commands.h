#pragma once
// The rows of the browser-extensions and network screens, all background and read-only:
// list_browser_extensions (a crashed scan is the error "browser-extensions scanner
// panicked: ..."), list_network_listening and list_network_egress (a crashed job answers
// an empty list, like a machine with nothing on the network).
#include <vector>

#include "commands/command.h"

namespace corvantix::commands {

std::vector<CommandSpec> network_commands();

}  // namespace corvantix::commands
