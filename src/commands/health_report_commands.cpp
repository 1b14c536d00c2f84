/*
 * Serves the smart score, drift snapshots, boot report and restore points, each through one
 * blocking job joined on the spot. A body reads its arguments, copies them into the job and
 * encodes what comes back. When the job fails, the reply is still a success that carries a default
 * or failed-looking value, so the page sees an error only for bad arguments. Deleting a snapshot
 * also leaves a line in the audit log.
 */
#include "commands/health_report_commands.h"

#include <optional>
#include <string>
#include <utility>

#include "cleanup/audit_log.h"
#include "health/boot_report.h"
#include "health/drift_snapshot.h"
#include "health/restore_point.h"
#include "health/smart_score.h"
#include "runtime/runtime.h"
#include "wire/record.h"

namespace corvantix::commands {

namespace {

Result<std::string> smart_score_body(CommandEnv& env, const wire::Arguments&) {
  const platform::Context& ctx = env.ctx;
  // Start and join are one expression, so this thread blocks until the score is ready and `ctx`
  // outlives the job's use of it.
  auto outcome =
      env.runtime.spawn_blocking([&ctx] { return health::compute_smart_score(ctx); }).join();
  return wire::encode(outcome ? *outcome : health::SmartScore{});
}

Result<std::string> drift_take_snapshot_body(CommandEnv& env, const wire::Arguments&) {
  const platform::Context& ctx = env.ctx;
  // The drift sources are built inside the job, so that work also runs there and a failure in it
  // ends up in `outcome`.
  auto outcome = env.runtime
                     .spawn_blocking([&ctx] {
                       return health::take_drift_snapshot(ctx, health::system_drift_sources(ctx));
                     })
                     .join();
  return wire::encode(outcome ? *outcome : health::DriftSnapshotSummary{});
}

Result<std::string> drift_list_snapshots_body(CommandEnv& env, const wire::Arguments&) {
  const platform::Context& ctx = env.ctx;
  auto outcome =
      env.runtime.spawn_blocking([&ctx] { return health::list_drift_snapshots(ctx); }).join();
  return wire::encode(outcome ? *outcome : std::vector<health::DriftSnapshotSummary>{});
}

Result<std::string> drift_diff_body(CommandEnv& env, const wire::Arguments& args) {
  auto before = wire::arg_text("drift_diff", "beforeFile", args);
  // The argument's result already has this function's return type, so a bad argument is passed on
  // unchanged with its error text.
  if (!before) return before;
  auto after = wire::arg_text("drift_diff", "afterFile", args);
  if (!after) return after;
  const platform::Context& ctx = env.ctx;
  auto outcome = env.runtime
                     .spawn_blocking([&ctx, b = *before, a = *after] {
                       return health::diff_drift_snapshots(ctx, b, a);
                     })
                     .join();
  // A failed job is answered as an empty optional, so the page gets a diff without a value rather
  // than an error.
  return wire::encode(outcome ? *outcome : std::optional<health::DriftDiff>());
}

Result<std::string> drift_delete_snapshot_body(CommandEnv& env, const wire::Arguments& args) {
  auto file = wire::arg_text("drift_delete_snapshot", "file", args);
  if (!file) return file;
  const platform::Context& ctx = env.ctx;
  auto outcome =
      env.runtime
          .spawn_blocking([&ctx, f = *file] { return health::delete_drift_snapshot(ctx, f); })
          .join();
  // True only if the job finished and the delete itself returned true. The first test must come
  // first, because `*outcome` has a value only when the job succeeded.
  const bool deleted = outcome && *outcome;
  // One line per call, a refusal and a failed job included.
  cleanup::audit_log_append(
      env.ctx, "drift-delete", *file, 0, deleted,
      deleted ? std::nullopt : std::optional<std::string_view>("delete returned false"));
  // The page gets the same flag as the audit line: a job that crashed and a delete that was
  // refused both answer `false`.
  return std::string(deleted ? "true" : "false");
}

Result<std::string> boot_report_body(CommandEnv& env, const wire::Arguments&) {
  const platform::Context& ctx = env.ctx;
  auto outcome =
      env.runtime.spawn_blocking([&ctx] { return health::collect_boot_report(ctx); }).join();
  return wire::encode(outcome ? *outcome : health::BootReport{});
}

Result<std::string> create_restore_point_body(CommandEnv& env, const wire::Arguments& args) {
  auto description = wire::arg_text("create_restore_point", "description", args);
  if (!description) return description;
  const platform::Context& ctx = env.ctx;
  auto outcome =
      env.runtime
          .spawn_blocking([&ctx, d = *description] { return health::make_restore_point(ctx, d); })
          .join();
  // The fallback marks the restore point as not created and gives "join error" as its text, so a
  // crash can be told from a default value.
  return wire::encode(outcome ? *outcome : health::RestorePointResult{false, "join error", ""});
}

}  // namespace

std::vector<CommandSpec> health_report_commands() {
  return {
      {"smart_score", Mode::background, smart_score_body},
      {"drift_take_snapshot", Mode::background, drift_take_snapshot_body},
      {"drift_list_snapshots", Mode::background, drift_list_snapshots_body},
      {"drift_diff", Mode::background, drift_diff_body},
      {"drift_delete_snapshot", Mode::background, drift_delete_snapshot_body},
      {"boot_report", Mode::background, boot_report_body},
      {"create_restore_point", Mode::background, create_restore_point_body},
  };
}

}  // namespace corvantix::commands
