#pragma once
// What the process entry needs of the operating system: its arguments and its console.
#include <string>
#include <vector>

namespace corvantix::platform {

// The process's arguments as UTF-8, the program first. Windows reads the UTF-16
// command line (unpaired surrogates become U+FFFD); Linux takes `argv` as it is.
std::vector<std::string> command_line_arguments(int argc, char** argv);

// Lets go of the console the process was started from (FreeConsole); nothing on Linux,
// where a process without a window has no console of its own to drop.
void detach_console();

}  // namespace corvantix::platform
