#pragma once
// Replaces a JSON store in one step, so readers see the old file or the new one whole.
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/context.h"

namespace corvantix {

// The sibling path that `write_json_atomic` writes first: the name gains ".tmp"
// ("a.json" -> "a.json.tmp", "a.jsonl" -> "a.jsonl.tmp").
std::string atomic_tmp_path(const std::string& path);

// Writes `content` to the sibling ".tmp" file and renames it over `path`. Errors:
// "open tmp: " + the system's text when the temporary file cannot be created, the
// system's text alone when writing it fails, "rename: " + the system's text when it
// cannot replace the target (the temporary file then stays, the target is unchanged).
// The folder is not created.
Status write_json_atomic(const platform::Context& ctx, const std::string& path,
                         std::string_view content);

}  // namespace corvantix
