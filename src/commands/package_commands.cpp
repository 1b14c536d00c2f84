/*
 * Lists, runs and cancels package upgrades, each in a blocking job that is joined before the body
 * answers. Listing and upgrading can fail in two layers, the job and the work inside it, and both
 * become the row's error. Cancelling looks up the process-wide cancel table, so it can reach an
 * upgrade that another call is still waiting on.
 */
#include "commands/package_commands.h"

#include <utility>

#include "packages/package_listing.h"
#include "packages/upgrade_runner.h"
#include "runtime/runtime.h"

namespace corvantix::commands {

namespace {

Result<std::string> winget_list_upgradable_body(CommandEnv& env, const wire::Arguments&) {
  platform::Context& ctx = env.ctx;
  auto job = env.runtime.spawn_blocking(
      [&ctx] { return packages::list_upgradable_packages(packages::system_package_listers(ctx)); });
  auto outcome = job.join();
  // The first check is for a job that failed, the second for a listing that did. The double
  // dereference below relies on both having passed.
  if (!outcome) return make_error(outcome.error());
  if (!*outcome) return make_error(outcome->error());
  return packages::upgradable_packages_to_json(**outcome);
}

Result<std::string> winget_upgrade_body(CommandEnv& env, const wire::Arguments& args) {
  constexpr std::string_view cmd = "winget_upgrade";
  Result<std::string> source = wire::arg_text(cmd, "source", args);
  if (!source) return std::move(source).take_error();
  Result<std::string> id = wire::arg_text(cmd, "id", args);
  if (!id) return std::move(id).take_error();
  platform::Context& ctx = env.ctx;
  // The job owns its copies of source and id; the outer two are moved from and must not be read
  // below this point. The context is only referenced, which holds because of the join.
  auto job = env.runtime.spawn_blocking([&ctx, events = env.events, source = std::move(*source),
                                         id = std::move(*id)] {
    // Built inside the job, since the callback refers to the job's own copy of events and must not
    // outlive it.
    const packages::UpgradePorts ports =
        packages::system_upgrade_ports(ctx, [&events](std::string_view name, std::string payload) {
          events.emit(std::string(name), std::move(payload));
        });
    return packages::run_package_upgrade(ports, source, id);
  });
  auto outcome = job.join();
  if (!outcome) return make_error(outcome.error());
  if (!*outcome) return make_error(outcome->error());
  return maintenance::tool_run_result_to_json(**outcome);
}

Result<std::string> cancel_upgrade_body(CommandEnv& env, const wire::Arguments& args) {
  Result<std::string> task_id = wire::arg_text("cancel_upgrade", "taskId", args);
  if (!task_id) return std::move(task_id).take_error();
  auto job = env.runtime.spawn_blocking([task_id = std::move(*task_id)] {
    return packages::cancel_package_upgrade(packages::upgrade_cancel_table(), task_id);
  });
  Result<bool> outcome = job.join();
  // An upgrade that was not cancelled and a job that failed both answer "false"; only an
  // unreadable taskId is an error.
  return std::string(outcome && *outcome ? "true" : "false");
}

}  // namespace

std::vector<CommandSpec> package_commands() {
  return {
      {"winget_list_upgradable", Mode::background, winget_list_upgradable_body},
      {"winget_upgrade", Mode::background, winget_upgrade_body},
      {"cancel_upgrade", Mode::background, cancel_upgrade_body},
  };
}

}  // namespace corvantix::commands
