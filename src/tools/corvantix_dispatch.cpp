// Test driver (not shipped): the real command table, dispatcher and ports behind a line
// protocol on standard input and output (commands/driver.h). On Linux the stand-in
// root comes from CORVANTIX_WINROOT as usual.
#include <iostream>

#include "commands/command_table.h"
#include "commands/driver.h"
#include "forensics/builtin_collectors.h"
#include "platform/context.h"

int main() {
  using namespace corvantix;
  // As the window does before any command can run.
  forensics::register_forensic_collectors();
  commands::run_driver(std::cin, std::cout, commands::built_command_table(),
                       platform::system_context());
  return 0;
}
