#pragma once
// The application's own updater: updater_current_version and quit_for_update
// (synchronous), check_for_updates, download_update and install_update (background).
#include <vector>

#include "commands/command.h"

namespace corvantix::commands {

std::vector<CommandSpec> update_commands();

}  // namespace corvantix::commands
