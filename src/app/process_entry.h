#pragma once
// What `main` does: choose the start mode and run it.
#include <string>
#include <vector>

namespace corvantix::app {

// `args` as the process got them, the program first; returns the process's exit code:
// 64 for a switch without its value, 101 for a start that crashed, else the mode's own.
int corvantix_main(const std::vector<std::string>& args);

}  // namespace corvantix::app
