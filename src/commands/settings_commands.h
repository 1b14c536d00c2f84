#pragma once
// The four commands of the two settings the front-end pushes: the global ignore paths
// and the PowerShell switch. All synchronous.
#include <string>
#include <vector>

#include "commands/command.h"
#include "core/result.h"
#include "settings/global_ignore_paths.h"
#include "wire/args.h"

namespace corvantix::commands {

// set_global_ignore_paths, get_global_ignore_paths, set_powershell_allowed,
// get_powershell_allowed.
std::vector<CommandSpec> settings_commands();

// The bodies' work on a given list (the rows use the process-wide one), so tests can
// call them with arguments of their own.
Result<std::string> set_global_ignore_paths_body(const wire::Arguments& args,
                                                 settings::GlobalIgnorePaths& paths);
Result<std::string> get_global_ignore_paths_body(const settings::GlobalIgnorePaths& paths);
Result<std::string> set_powershell_allowed_body(const wire::Arguments& args);
Result<std::string> get_powershell_allowed_body();

}  // namespace corvantix::commands
