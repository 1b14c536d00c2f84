/*
 * Runs the driver store listing, the package removal and the update search as blocking jobs, and
 * turns their outcomes into JSON. Each body checks its arguments first, starts one job on the
 * runtime and joins it before returning, so the job may hold the platform context by reference.
 * They differ in what a crashed job answers: an error, a removal result or an empty report.
 */
#include "commands/driver_commands.h"

#include <string>
#include <utility>

#include "cleanup/audit_log.h"
#include "common/elevation.h"
#include "drivers/driver_store.h"
#include "drivers/driver_updates.h"
#include "runtime/runtime.h"

namespace corvantix::commands {

namespace {

Result<std::string> list_drivers_body(CommandEnv& env, const wire::Arguments&) {
  const platform::Context& ctx = env.ctx;
  auto job = env.runtime.spawn_blocking([&ctx] { return drivers::query_driver_store(ctx); });
  auto outcome = job.join();
  if (!outcome) return make_error("driver-store scanner panicked: " + outcome.error());
  return wire::encode(*outcome);
}

Result<std::string> remove_driver_body(CommandEnv& env, const wire::Arguments& args) {
  auto name = wire::arg_text("remove_driver", "publishedName", args);
  if (!name) return std::move(name).take_error();
  auto force = wire::arg_bool("remove_driver", "force", args);
  if (!force) return std::move(force).take_error();
  const platform::Context& ctx = env.ctx;
  // The job takes copies of both arguments, and the originals are used again after the join to
  // finish the removal.
  auto job = env.runtime.spawn_blocking([&ctx, name = *name, force = *force] {
    return drivers::remove_driver_package(name, force, ctx, is_process_elevated(),
                                          elevated::system_elevated_task_runner());
  });
  auto outcome = job.join();
  // Stays empty when the job crashed. `finish_driver_removal` is called in both cases, so a crash
  // is answered through its result instead of an error reply.
  std::optional<elevated::ElevatedResult> done;
  if (outcome) done = std::move(*outcome);
  return wire::encode(drivers::finish_driver_removal(ctx, cleanup::system_process_locks(), *name,
                                                     *force, std::move(done)));
}

Result<std::string> driver_updates_list_body(CommandEnv& env, const wire::Arguments&) {
  const platform::Context& ctx = env.ctx;
  auto job = env.runtime.spawn_blocking([&ctx] { return drivers::find_driver_updates(ctx); });
  auto outcome = job.join();
  // A crashed job answers like an empty machine.
  return wire::encode(outcome ? std::move(*outcome) : drivers::DriverUpdatesReport{});
}

}  // namespace

std::vector<CommandSpec> driver_commands() {
  return {
      {"list_drivers", Mode::background, list_drivers_body},
      {"remove_driver", Mode::background, remove_driver_body},
      {"driver_updates_list", Mode::background, driver_updates_list_body},
  };
}

}  // namespace corvantix::commands
