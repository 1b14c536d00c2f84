#pragma once
// The rows of the maintenance tasks: list_maintenance_tasks (synchronous),
// run_maintenance_task and cancel_maintenance_task (background).
#include <string_view>
#include <vector>

#include "commands/command.h"
#include "maintenance/maintenance_runner.h"

namespace corvantix::commands {

std::vector<CommandSpec> maintenance_commands();

// The rows over the process's ports (maintenance::SystemMaintenance, whose events go to
// the page); tests hand in their own.
using MaintenanceBody = Result<std::string> (*)(CommandEnv& env, const wire::Arguments& args,
                                                const maintenance::MaintenancePorts& ports);

// The body of the row `name` with its ports as a parameter; null for another name.
MaintenanceBody maintenance_command_body(std::string_view name);

}  // namespace corvantix::commands
