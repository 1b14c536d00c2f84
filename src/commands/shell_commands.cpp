// Rows of the two commands that only expose the shared routines.
#include "common/shell_commands.h"

#include "commands/command_table.h"
#include "wire/writer.h"

namespace corvantix::commands {

namespace {

// The bare words true and false are complete JSON values, so the reply needs no encoder.
Result<std::string> is_elevated_command(CommandEnv&, const wire::Arguments&) {
  return std::string(is_elevated() ? "true" : "false");
}

// On success the reply is the folder as a JSON string; quoting is needed because a backslash must
// be escaped there, as in "C:\\Data" for C:\Data.
Result<std::string> open_data_folder_command(CommandEnv& env, const wire::Arguments&) {
  Result<std::string> folder = open_data_folder(env.ctx);
  if (!folder) return std::move(folder).take_error();
  return wire::quote(*folder);
}

}  // namespace

std::vector<CommandSpec> shell_commands() {
  return {
      {"is_elevated", Mode::synchronous, is_elevated_command},
      {"open_data_folder", Mode::synchronous, open_data_folder_command},
  };
}

}  // namespace corvantix::commands
