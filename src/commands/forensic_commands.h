#pragma once
// The rows of the forensic browser, both background: list_forensic_artifacts and
// read_forensic_artifact_page.
#include <string_view>
#include <vector>

#include "commands/command.h"
#include "forensics/page_read.h"

namespace corvantix::commands {

std::vector<CommandSpec> forensic_commands();

// The rows read through the process's registry, elevation check and elevated worker
// (forensics::system_read_env); tests hand in their own.
using ForensicBody = Result<std::string> (*)(CommandEnv& env, const wire::Arguments& args,
                                             const forensics::ReadEnv& read);

// The body of the row `name` with its read environment as a parameter; null for another
// name.
ForensicBody forensic_command_body(std::string_view name);

}  // namespace corvantix::commands
