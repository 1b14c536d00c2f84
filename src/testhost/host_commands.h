#pragma once
// The test host's command table: the product's commands and, for browser tests only:
//   __test_emit {"event": "x://y", "payload": <any JSON, null when left out>} -> null
//     pushes one event to the calling page (no product command emits one on demand);
//   __test_queue_dialog {"dialog": "dialog:open" | "dialog:save", "answer": <JSON>} -> null
//     queues what the next such file dialog answers (a path, a list, null = cancelled);
//   dialog:open, dialog:save {"options": {...}} -> the oldest queued answer, else null
//     (a browser has no native file dialog to click).
// The product's own table never holds them.
#include <string>
#include <vector>

#include "commands/command_table.h"

namespace corvantix::testhost {

std::vector<commands::CommandSpec> test_only_commands();

// built_command_table() plus test_only_commands().
const commands::CommandTable& host_command_table();

}  // namespace corvantix::testhost
