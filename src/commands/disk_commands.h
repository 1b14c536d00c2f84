#pragma once
// The rows of the disk space tools beside the duplicate finder. Background:
// treemap_scan, find_empty_folders, get_disk_space. Synchronous: cancel_treemap_scan,
// cancel_find_empty_folders, which set the flag of the newest run in its AppState slot.
// A failed job answers the runtime's text: unchanged for the two walks, after
// "disk task: " for get_disk_space. The housekeeping rows (housekeeping_commands.h) join
// them.
#include <vector>

#include "commands/command.h"

namespace corvantix::commands {

std::vector<CommandSpec> disk_commands();

}  // namespace corvantix::commands
