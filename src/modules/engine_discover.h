#pragma once
// The engine of modules whose engine is "discover": it searches the application-data
// folders for folders named like caches, logs or crash dumps, measures them, and
// reports every file of each large enough one, grouped per application.
#include <string>
#include <string_view>
#include <vector>

#include "modules/manifest.h"
#include "modules/scan_item.h"
#include "platform/context.h"

namespace corvantix {

// Never fails: whatever cannot be read is left out. Counts every measured file into the
// thread's scan progress and, at a cancel request, reports the folders kept so far.
ScanResult run_discover_engine(const platform::Context& ctx, const Manifest& manifest);

// The application a found folder belongs to, in lower case, from the folder's path
// alone: the package name below "Packages", the folder before "User Data", or the
// nearest ancestor that is not a generic folder name; "unknown" when none is found.
std::string derive_app_key(std::string_view folder_path);

// The first character upper-cased, the rest copied unchanged.
std::string capitalize_first(std::string_view text);

}  // namespace corvantix
