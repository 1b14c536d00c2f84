#pragma once
// The rows of the Bloatware tab: list_bloatware, remove_bloatware and
// remove_bloatware_bulk (background, the removals with their audit lines) and
// cancel_bloatware_bulk (synchronous: sets the bulk cancel flag, answers true).
#include <vector>

#include "commands/command.h"

namespace corvantix::commands {

std::vector<CommandSpec> bloatware_commands();

}  // namespace corvantix::commands
