#pragma once
// The PowerShell scripts of the startup manager, carried inside the executable
// (generated at build time from src/startup/scripts/<name>.ps1 by
// cmake/embedded_scripts.cmake). Each prints compact JSON or one line on standard output;
// the listing scripts begin and end with a line feed.
#include <string_view>

namespace corvantix::startup {

// Every scheduled task with a logon trigger: path, name, author, state, enabled, command.
std::string_view logon_tasks_script();

// Every service that starts automatically: name, displayName, startMode, path, state,
// startName.
std::string_view auto_services_script();

// The start mode of the service named by CORVANTIX_SERVICE_NAME and whether it starts
// delayed, as "<mode>::<True|False>" ("NotFound::false" when there is no such service).
// The name is a WQL literal in the filter (backslash and quote escaped) and a literal
// registry path, never script text.
std::string_view service_start_mode_script();

// Enables or disables the one task whose folder is CORVANTIX_TASK_PATH and whose name is
// CORVANTIX_TASK_NAME, picked by equality; prints "OK", or "<n> tasks match" and exits
// with 1 when not exactly one does.
std::string_view task_enable_script();
std::string_view task_disable_script();

}  // namespace corvantix::startup
