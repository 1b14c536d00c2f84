#pragma once
// The rows of running apps: list_running_apps, sleep_running_app and wake_running_app in
// the background; list_excluded_apps, add_excluded_app and remove_excluded_app
// synchronous.
#include <vector>

#include "commands/command.h"

namespace corvantix::commands {

std::vector<CommandSpec> performance_commands();

}  // namespace corvantix::commands
