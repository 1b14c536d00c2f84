#pragma once
// The engine of modules whose engine is "json": it walks the folders a module's scan
// names and reports the files that pass its patterns and limits, largest first,
// grouped by where they were found or by file type.
#include <string>
#include <string_view>

#include "modules/manifest.h"
#include "modules/scan_item.h"
#include "platform/context.h"

namespace corvantix {

// Never fails: a root, folder or file that cannot be read and a pattern that does not
// compile only mean fewer items. Counts every kept file into the thread's scan
// progress and stops at a cancel request with the items found so far.
ScanResult run_json_engine(const platform::Context& ctx, const Manifest& manifest);

inline constexpr std::string_view default_source_label = "Other";

// The group of a root that names none, from the root's path as written in the module
// (before expansion): an application, a well-known Windows location, or the last
// plain folder name title-cased.
std::string source_label(std::string_view path_as_written);

// "npm-cache" gives "Npm Cache": " ", "-" and "_" become a space and the next
// character is upper-cased; everything else is kept.
std::string title_case_name(std::string_view name);

// The file-type group of a file name and its icon: "Video", "Audio", ..., "." with the
// lower-cased extension for other extensions, "No extension" when there is none.
std::string extension_category(std::string_view file_name);
std::string_view extension_icon(std::string_view file_name);

}  // namespace corvantix
