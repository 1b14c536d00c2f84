#pragma once
// Uninstall command texts: the program and the rest of a command, and the quiet form
// derived from an installer type that has one (Windows Installer, Inno Setup).
#include <optional>
#include <string>
#include <string_view>

namespace corvantix::apps {

struct CommandParts {
  std::string program;
  std::string rest;  // leading white space removed
};

// A command that begins with a double quote and has another: the program is what lies
// between them. Otherwise (no opening quote, or none closing it) the program runs up to
// the first Unicode white-space character, so an unclosed quote stays part of it.
CommandParts split_uninstall_command(std::string_view command);

// The silent command for msiexec (/X and the product code of the command, upper-cased,
// then /quiet /norestart) and for Inno Setup's unins<digits>[.exe] (the command's own
// arguments, then /VERYSILENT /NORESTART /SUPPRESSMSGBOXES); none for anything else.
std::optional<std::string> synthesize_quiet_uninstall(std::string_view uninstall_string);

}  // namespace corvantix::apps
