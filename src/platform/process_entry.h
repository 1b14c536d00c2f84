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

// Asks that standard output, when it is a pipe, hold a megabyte, for a process whose
// output lines run to megabytes: its reader then takes them in a few reads instead of
// one per 64 KB. Best effort; nothing on Windows, where the pipe's maker sizes it.
void widen_output_pipe();

}  // namespace corvantix::platform
