#pragma once
// Where the two sources of cleaning modules live: the built-in set (found beside the
// executable, or extracted from it into the data folder once per version) and the
// user's own modules.
#include <string>

#include "modules/catalogue_host.h"
#include "platform/context.h"

namespace corvantix {

// The first that applies: "modules\builtin" beside the executable, "modules" beside
// it, "bundled-modules\builtin" in the data folder (extracted when its ".version"
// marker is not the application's version or the folder is missing), else
// "modules\builtin" below the current directory. Never fails; the last resort need
// not exist.
std::string builtin_modules_dir(const platform::Context& ctx, const CatalogueHost& host);

// The data folder (or ".\Corvantix" when it cannot be resolved) joined with
// "modules". Creates nothing.
std::string user_modules_dir(const platform::Context& ctx);

}  // namespace corvantix
