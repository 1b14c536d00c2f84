#pragma once
// Upgrades of other software: winget_list_upgradable, winget_upgrade and cancel_upgrade
// (all background).
#include <vector>

#include "commands/command.h"

namespace corvantix::commands {

std::vector<CommandSpec> package_commands();

}  // namespace corvantix::commands
