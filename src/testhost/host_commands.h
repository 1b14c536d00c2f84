#pragma once
// The test host's command table: the product's commands and, for browser tests only,
// "__test_emit", which pushes one event to the calling page (no product command
// emits one on demand). The product's own table never holds it.
//   __test_emit {"event": "x://y", "payload": <any JSON, null when left out>} -> null
#include <string>
#include <vector>

#include "commands/command_table.h"

namespace corvantix::testhost {

std::vector<commands::CommandSpec> test_only_commands();

// built_command_table() plus test_only_commands().
const commands::CommandTable& host_command_table();

}  // namespace corvantix::testhost
