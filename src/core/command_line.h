#pragma once
// The program and the arguments of a command line as Windows stores one in a Run value,
// a service or a shortcut: a quoted program, an unquoted one that ends in ".exe", or the
// text up to the first white space. Shared by the autoruns inventory and the startup
// manager's broken-entry finder.
#include <optional>
#include <string>
#include <string_view>

namespace corvantix {

struct CommandParts {
  std::optional<std::string> program;    // none when nothing names one ("" "" -x)
  std::optional<std::string> arguments;  // none when nothing follows the program
  friend bool operator==(const CommandParts&, const CommandParts&) = default;
};

// None for a command that is empty once Unicode white space is trimmed. Letter case is
// kept. Pure; callers that need only the program treat none like an absent program.
std::optional<CommandParts> program_path_from_command(std::string_view command);

}  // namespace corvantix
