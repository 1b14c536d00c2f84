#pragma once
// The folder a scanner walks: the request's Path scope, or USERPROFILE joined with the
// scanner's default folder when there is no scope, checked with check_path_scope. The
// answer is the checked folder in extended-length form ("\\?\C:\..."), so every path the
// walk yields begins with "\\?\".
#include <functional>
#include <string>
#include <string_view>

#include "forensics/collector.h"
#include "forensics/folder_walk.h"
#include "platform/context.h"

namespace corvantix::forensics {

// Refusals (InvalidRequest): "{id} requires a Path scope, got Named({named id})",
// "{id} could not resolve a default root (USERPROFILE missing)", "invalid root: {why}".
ForensicResult<std::string> scanner_folder(const platform::Context& ctx, const ArtifactQuery& query,
                                           std::string_view collector_id,
                                           std::string_view default_child);

// A scanner's walk of that folder: walk_forensic_folder within the read's timeout (the
// deadline taken once the folder is known), `visit` as there; the walk's warnings are
// added to `stats` and its truncation becomes the stats'. The error is scanner_folder's.
ForensicStatus walk_scanner_folder(const platform::Context& ctx, const CollectContext& context,
                                   std::string_view collector_id, std::string_view default_child,
                                   ReadStats& stats,
                                   const std::function<bool(const WalkEntry&)>& visit);

}  // namespace corvantix::forensics
