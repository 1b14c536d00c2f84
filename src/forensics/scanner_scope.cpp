/*
 * Settles which folder a scanner reads and runs the folder walk over it. walk_scanner_folder first
 * calls scanner_folder, which picks a candidate from the request or the user's profile and has it
 * checked; only a checked path reaches the walk. Failing to settle the folder is an error, while
 * the walk's own troubles end up as warnings in the caller's stats.
 */
#include "forensics/scanner_scope.h"

#include <chrono>
#include <utility>
#include <variant>

#include "core/winpath.h"
#include "forensics/path_safety.h"

namespace corvantix::forensics {

ForensicResult<std::string> scanner_folder(const platform::Context& ctx, const ArtifactQuery& query,
                                           std::string_view collector_id,
                                           std::string_view default_child) {
  std::string folder;
  if (!query.scope) {
    const std::optional<std::string> profile = ctx.env->get("USERPROFILE");
    if (!profile) {
      return ForensicError::invalid_request(std::string(collector_id) +
                                            " could not resolve a default root (USERPROFILE "
                                            "missing)");
    }
    folder = winpath::join(*profile, default_child);
  } else if (const auto* named = std::get_if<NamedScope>(&*query.scope)) {
    return ForensicError::invalid_request(std::string(collector_id) +
                                          " requires a Path scope, got Named(" + named->id + ")");
  } else {
    folder = std::get<PathScope>(*query.scope).path;
  }
  // Both sources meet here, so the default root built from the environment is checked just like a
  // path from the request.
  PathScopeResult checked = check_path_scope(ctx, folder);
  if (!checked) return ForensicError::invalid_request("invalid root: " + checked.error().display());
  return checked.path();
}

ForensicStatus walk_scanner_folder(const platform::Context& ctx, const CollectContext& context,
                                   std::string_view collector_id, std::string_view default_child,
                                   ReadStats& stats,
                                   const std::function<bool(const WalkEntry&)>& visit) {
  ForensicResult<std::string> folder =
      scanner_folder(ctx, context.query, collector_id, default_child);
  if (!folder) return folder.error();

  WalkLimits limits;
  limits.budget_ms = context.limits.timeout_ms;
  limits.deadline = ctx.clock->now() + std::chrono::milliseconds(limits.budget_ms);
  WalkOutcome walk = walk_forensic_folder(ctx, *folder, limits, visit);
  for (std::string& w : walk.warnings) stats.warnings.push_back(std::move(w));
  // Assigned, not merged: a truncation noted in stats earlier, for instance by visit, is replaced,
  // so a caller must record its own afterwards.
  stats.truncated = walk.truncated;
  return std::nullopt;
}

}  // namespace corvantix::forensics
