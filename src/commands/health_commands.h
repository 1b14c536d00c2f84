#pragma once
// The rows of the health screen. Background: start_health_snapshot (one
// "health://metric" event per probe as it finishes, then the snapshot),
// get_health_snapshot (the same without events). Synchronous: run_health_action.
#include <vector>

#include "commands/command.h"

namespace corvantix::commands {

std::vector<CommandSpec> health_commands();

}  // namespace corvantix::commands
