#pragma once
// The rows of the startup manager: list_startup_entries (background) and
// set_startup_entry_enabled (synchronous, with its audit line).
#include <vector>

#include "commands/command.h"
#include "startup/startup_toggle.h"

namespace corvantix::commands {

std::vector<CommandSpec> startup_commands();

// The two bodies over a given startup environment (tests hand in their own registry,
// elevation answer and elevated runner).
Result<std::string> list_startup_entries_with(CommandEnv& env, const wire::Arguments& args,
                                              const startup::StartupEnv& startup);
Result<std::string> set_startup_entry_enabled_with(CommandEnv& env, const wire::Arguments& args,
                                                   const startup::StartupEnv& startup);

}  // namespace corvantix::commands
