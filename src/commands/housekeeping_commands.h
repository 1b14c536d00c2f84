#pragma once
// The rows of the disk housekeeping tools. Background: list_old_profiles,
// delete_old_profile (which writes the "profile-delete" audit line after its job),
// extract_spotlight, language_files_list, language_files_remove, list_disk_images.
// Synchronous: compact_disk_image, which may wait for the UAC prompt and the worker.
// Failed jobs answer an empty list or report for the listings, a "background task
// failed" result for the language removal and the runtime's text for the other two.
#include <vector>

#include "commands/command.h"

namespace corvantix::commands {

std::vector<CommandSpec> housekeeping_commands();

}  // namespace corvantix::commands
