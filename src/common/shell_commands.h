#pragma once
// Bodies of the two commands that only expose the shared routines.
#include <string>

#include "core/result.h"
#include "platform/context.h"

namespace corvantix {

// `is_elevated`: the cached elevation answer.
bool is_elevated();

// `open_data_folder`: creates the data folder when missing, shows it in Explorer
// (started by its full path below the Windows folder, not awaited; a failed start is
// ignored) and answers its path. Errors: "no local data dir", or the creation error.
Result<std::string> open_data_folder(const platform::Context& ctx);

// Explorer by its full path below the Windows folder with `folder` as its one argument,
// not awaited; a failed start is ignored.
void show_in_explorer(const platform::Context& ctx, const std::string& folder);

}  // namespace corvantix
