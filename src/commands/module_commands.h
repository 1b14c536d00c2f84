#pragma once
// The module catalogue commands: list_modules, refresh_modules, save_user_module and
// open_modules_folder. All synchronous.
#include <vector>

#include "commands/command.h"

namespace corvantix::commands {

std::vector<CommandSpec> module_commands();

}  // namespace corvantix::commands
