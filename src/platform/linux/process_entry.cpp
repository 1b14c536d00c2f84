#include "platform/process_entry.h"

namespace corvantix::platform {

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void detach_console() {}

}  // namespace corvantix::platform
