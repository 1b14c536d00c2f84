// Test driver (not shipped): the real command table, dispatcher and ports behind a line
// protocol on standard input and output (commands/driver.h). On Linux the stand-in
// root comes from CORVANTIX_WINROOT as usual. Started as "--elevated-worker <task file>
// <digest>" it is the elevated worker, as the product is, since the elevated client
// starts its own executable.
//
//   corvantix-dispatch --recorded-powershell FOLDER
// answers the health probes' PowerShell runs with the recordings FOLDER\<id>.txt (a
// Windows path; testhost/recorded_powershell.h). The updater's test settings come from
// the environment (testhost/test_update_settings.h).
#include <cstdlib>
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
#include "testhost/recorded_powershell.h"
#include "testhost/test_update_settings.h"

int main(int argc, char** argv) {
  using namespace corvantix;
  if (argc >= 2 && std::string_view(argv[1]) == app::kElevatedWorkerSwitch) {
    return app::corvantix_main(platform::command_line_arguments(argc, argv));
  }
  platform::Context& ctx = platform::system_context();
  if (argc == 3 && std::string_view(argv[1]) == "--recorded-powershell") {
    ctx.processes = testhost::make_recorded_powershell_launcher(
        std::move(ctx.processes), *ctx.fs, platform::command_line_arguments(argc, argv)[2]);
  } else if (argc != 1) {
    std::cerr << "usage: corvantix-dispatch [--recorded-powershell FOLDER]\n";
    return 2;
  }
  // A scan's reply is a line of megabytes.
  platform::widen_output_pipe();
  // As the window does before any command can run.
  forensics::register_forensic_collectors();
  app::install_system_catalogue_host();
  testhost::use_test_update_settings();
  // quit_for_update ends the driver once its answer is out, as it ends the window.
  commands::run_driver(std::cin, std::cout, commands::built_command_table(), ctx, [](int code) {
    std::cout.flush();
    std::_Exit(code);
  });
  return 0;
}
