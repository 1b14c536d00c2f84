/*
 * Connects the page to the duplicate scan, the deletion of chosen copies and two quick path and
 * drive queries. Scan and delete are linked by shared state: a scan stores its groups as the last
 * scan, and a later delete passes those stored groups along with the page's targets. Both run as
 * jobs that are joined before the body returns, while the two queries answer directly on the
 * calling thread.
 */
#include "commands/duplicate_commands.h"

#include <memory>
#include <utility>

#include "cleanup/audit_log.h"
#include "duplicates/deletion.h"
#include "duplicates/drives.h"
#include "duplicates/finder.h"
#include "duplicates/last_scan.h"
#include "duplicates/network_path.h"
#include "platform/context.h"
#include "platform/recycle_bin.h"
#include "runtime/runtime.h"
#include "wire/writer.h"

namespace corvantix::commands {

namespace {

Result<std::string> scan_body(CommandEnv& env, const wire::Arguments& args) {
  auto options = wire::arg<duplicates::ScanOptions>("duplicate_finder_scan", "options", args);
  if (!options) return std::move(options).take_error();
  const platform::Context& ctx = env.ctx;
  // Capturing by reference works because the join below keeps `options` and `ctx` alive until the
  // job has ended.
  auto job = env.runtime.spawn_blocking([&] {
    duplicates::DuplicateScanResult result = duplicates::find_duplicates(ctx, *options);
    // Stored inside the job, after the search: if `find_duplicates` throws, this line is not
    // reached and the groups of the previous scan stay in place.
    duplicates::keep_last_scan(result.groups);
    return result;
  });
  auto outcome = job.join();
  return wire::encode(outcome ? *outcome : duplicates::DuplicateScanResult{});
}

Result<std::string> delete_body(CommandEnv& env, const wire::Arguments& args) {
  auto targets =
      wire::arg<std::vector<duplicates::DeleteTarget>>("duplicate_finder_delete", "targets", args);
  if (!targets) return std::move(targets).take_error();
  const platform::Context& ctx = env.ctx;
  auto job = env.runtime.spawn_blocking([&] {
    // Created and owned by the job, so the bin lives until the deletion has returned its report.
    const std::unique_ptr<platform::RecycleBin> bin = platform::make_recycle_bin(ctx);
    return duplicates::delete_duplicates({ctx, *bin, cleanup::system_process_locks()},
                                         duplicates::last_scan_groups(), *targets);
  });
  auto outcome = job.join();
  return wire::encode(outcome ? *outcome : duplicates::DeleteReport{});
}

Result<std::string> drives_body(CommandEnv& env, const wire::Arguments&) {
  return wire::encode(duplicates::list_logical_drives(env.ctx.volumes.get()));
}

Result<std::string> path_is_network_body(CommandEnv& env, const wire::Arguments& args) {
  auto path = wire::arg_text("path_is_network", "path", args);
  if (!path) return std::move(path).take_error();
  // A bare `true` or `false` is already valid JSON, so no encoder is needed.
  return std::string(duplicates::is_network_path(env.ctx, *path) ? "true" : "false");
}

}  // namespace

std::vector<CommandSpec> duplicate_commands() {
  return {
      {"duplicate_finder_scan", Mode::background, scan_body},
      {"duplicate_finder_delete", Mode::background, delete_body},
      {"duplicate_finder_drives", Mode::synchronous, drives_body},
      {"path_is_network", Mode::synchronous, path_is_network_body},
  };
}

}  // namespace corvantix::commands
