#pragma once
// The data folder: the local application-data known folder joined with "Corvantix".
#include <optional>
#include <string>

#include "platform/context.h"

namespace corvantix {

// Unresolved when the known folder cannot be resolved; each caller decides what that
// means. Nothing is created here.
std::optional<std::string> data_dir(const platform::Context& ctx);

}  // namespace corvantix
