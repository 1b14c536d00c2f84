// Test driver (not shipped): the real command table, dispatcher and ports behind a line
// protocol on standard input and output (commands/driver.h). On Linux the stand-in
// root comes from CORVANTIX_WINROOT as usual. Started as "--elevated-worker <task file>
// <digest>" it is the elevated worker, as the product is, since the elevated client
// starts its own executable.
#include <iostream>
#include <string_view>

#include "app/catalogue_start.h"
#include "app/process_entry.h"
#include "app/start_mode.h"
#include "commands/command_table.h"
#include "commands/driver.h"
#include "forensics/builtin_collectors.h"
#include "platform/context.h"
#include "platform/process_entry.h"

int main(int argc, char** argv) {
  using namespace corvantix;
  if (argc >= 2 && std::string_view(argv[1]) == app::kElevatedWorkerSwitch) {
    return app::corvantix_main(platform::command_line_arguments(argc, argv));
  }
  // As the window does before any command can run.
  forensics::register_forensic_collectors();
  app::install_system_catalogue_host();
  commands::run_driver(std::cin, std::cout, commands::built_command_table(),
                       platform::system_context());
  return 0;
}
