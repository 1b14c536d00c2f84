// Uninstall command texts (UninstallString and QuietUninstallString, which any program
// can write under HKCU) as the launch and the quiet form read them. A command that is
// accepted for launch starts the program it names, always quoted, and reads again as the
// same program and line; a UserAssist value name decodes back to itself.
#include <string>

#include "apps/launch_history.h"
#include "apps/uninstall_command.h"
#include "apps/uninstaller_launch.h"
#include "fuzz_input.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view text = fuzzing::as_text(data, size);
  auto launch = apps::parse_uninstall_launch(text);
  if (launch) {
    const std::string& program = launch->program;
    if (program.empty() || program.find('"') != std::string::npos ||
        program.find('\0') != std::string::npos) {
      fuzzing::fail("an accepted program is empty or holds a quote or NUL", text, program);
    }
    if (!launch->command_line.starts_with("\"" + program + "\"")) {
      fuzzing::fail("the command line does not begin with the quoted program", text,
                    launch->command_line);
    }
    auto again = apps::parse_uninstall_launch(launch->command_line);
    if (!again || again->program != program || again->command_line != launch->command_line) {
      fuzzing::fail("a command line reads as another", launch->command_line,
                    again ? again->command_line : again.error());
    }
  }
  if (auto quiet = apps::synthesize_quiet_uninstall(text)) {
    if (!quiet->ends_with(" /quiet /norestart") &&
        !quiet->ends_with(" /VERYSILENT /NORESTART /SUPPRESSMSGBOXES")) {
      fuzzing::fail("a quiet form without its switches", text, *quiet);
    }
  }
  if (apps::decode_rot13(apps::decode_rot13(text)) != text) {
    fuzzing::fail("ROT13 is not its own inverse", text);
  }
  return 0;
}
