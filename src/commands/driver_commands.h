#pragma once
// The rows of the drivers screen, all background: list_drivers (the driver store),
// remove_driver (one package, through the elevated worker when not elevated) and
// driver_updates_list (Windows Update's driver offers and stale drivers).
#include <vector>

#include "commands/command.h"

namespace corvantix::commands {

std::vector<CommandSpec> driver_commands();

}  // namespace corvantix::commands
