#pragma once
// The folder a scanner walks: the request's Path scope, or USERPROFILE joined with the
// scanner's default folder when there is no scope, checked with check_path_scope. The
// answer is the checked folder in extended-length form ("\\?\C:\..."), so every path the
// walk yields begins with "\\?\".
#include <string>
#include <string_view>

#include "forensics/collector.h"
#include "platform/context.h"

namespace corvantix::forensics {

// Refusals (InvalidRequest): "{id} requires a Path scope, got Named({named id})",
// "{id} could not resolve a default root (USERPROFILE missing)", "invalid root: {why}".
ForensicResult<std::string> scanner_folder(const platform::Context& ctx, const ArtifactQuery& query,
                                           std::string_view collector_id,
                                           std::string_view default_child);

}  // namespace corvantix::forensics
