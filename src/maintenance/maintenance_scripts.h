#pragma once
// The maintenance tasks' PowerShell script, carried inside the executable (generated at
// build time from src/maintenance/scripts/<name>.ps1 by cmake/embedded_scripts.cmake).
#include <string_view>

namespace corvantix::maintenance {

// Stops Windows Search, deletes its index database and starts it again, so that it
// rebuilds the index. One line without comment: it travels as one quoted argument of a
// cmd command line, where a line break would end the command.
std::string_view repair_search_script();

}  // namespace corvantix::maintenance
