#pragma once
// The rows of the duplicate finder. Synchronous: duplicate_finder_drives,
// path_is_network. Background: duplicate_finder_scan, duplicate_finder_delete; a failed
// job of either answers the empty result, never an error.
#include <vector>

#include "commands/command.h"

namespace corvantix::commands {

std::vector<CommandSpec> duplicate_commands();

}  // namespace corvantix::commands
