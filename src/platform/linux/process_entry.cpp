/*
 * Copies argv into strings, leaves the console alone, and asks for a 1 MiB stdout pipe, ignoring a
 * refusal, as when stdout is no pipe.
 */
#include "platform/process_entry.h"

#include <fcntl.h>
#include <unistd.h>

namespace corvantix::platform {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void detach_console() {}

void widen_output_pipe() { (void)::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20); }

}  // namespace corvantix::platform
