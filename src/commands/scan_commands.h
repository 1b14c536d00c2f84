#pragma once
// The scan commands: run_scan (background, with "scan://progress" events), run_scans,
// cancel_scan and list_module_meta (synchronous).
#include <vector>

#include "commands/command.h"

namespace corvantix::commands {

std::vector<CommandSpec> scan_commands();

}  // namespace corvantix::commands
