#pragma once
// The rows of the smart score, the drift snapshots, the boot report and restore points,
// all background commands whose failed job answers a neutral value: smart_score,
// drift_take_snapshot, drift_list_snapshots, drift_diff, drift_delete_snapshot (which
// writes the "drift-delete" audit line), boot_report, create_restore_point.
#include <vector>

#include "commands/command.h"

namespace corvantix::commands {

std::vector<CommandSpec> health_report_commands();

}  // namespace corvantix::commands
