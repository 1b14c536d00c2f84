#pragma once
// The data folder: the local application-data known folder joined with "Corvantix".
#include <optional>
#include <string>

#include "platform/context.h"

namespace corvantix {

// Unresolved when the known folder cannot be resolved or is empty; each caller decides
// what that means. Nothing is created here.
std::optional<std::string> data_dir(const platform::Context& ctx);

// What the stores use: data_dir, or the relative ".\Corvantix" when it is unresolved.
// Computed at each call; nothing is created here.
std::string data_dir_or_fallback(const platform::Context& ctx);

}  // namespace corvantix
