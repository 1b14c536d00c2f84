/*
 * Connects the startup routines to the command table. The rows go through a template that builds
 * the system environment anew for each call and hands it to a body, and the bodies see only the
 * environment they are given. Listing runs as a blocking job that the body waits for, while
 * toggling runs directly in the call.
 */
#include "commands/startup_commands.h"

#include <memory>

#include "common/elevation.h"
#include "platform/registry.h"
#include "runtime/runtime.h"
#include "startup/startup_entries.h"

namespace corvantix::commands {

namespace {

// Body is a template argument so that each instance is a plain function with the handler signature
// the table expects.
template <auto Body>
Result<std::string> with_system_env(CommandEnv& env, const wire::Arguments& args) {
  // Owns the registry that the environment below receives by dereference, so it has to be declared
  // first and live until Body returns.
  const std::unique_ptr<platform::Registry> registry = platform::make_system_registry();
  const startup::StartupEnv startup{env.ctx, *registry, [] { return is_process_elevated(); },
                                    elevated::system_elevated_task_runner()};
  return Body(env, args, startup);
}

}  // namespace

Result<std::string> list_startup_entries_with(CommandEnv& env, const wire::Arguments&,
                                              const startup::StartupEnv& startup) {
  // The job refers to startup by reference, which holds only because join below waits for it;
  // returning earlier would leave the job with a dangling reference.
  auto job = env.runtime.spawn_blocking(
      [&startup] { return startup::enumerate_startup_entries(startup.ctx, startup.registry); });
  auto outcome = job.join();
  // A failed job answers like a system where nothing starts.
  if (!outcome) return std::string("[]");
  return wire::encode(*outcome);
}

Result<std::string> set_startup_entry_enabled_with(CommandEnv&, const wire::Arguments& args,
                                                   const startup::StartupEnv& startup) {
  auto id = wire::arg_text("set_startup_entry_enabled", "id", args);
  if (!id) return std::move(id).take_error();
  // Both arguments are decoded before the toggle is touched, so a call with a good id but no
  // usable "enabled" changes nothing.
  auto enabled = wire::arg_bool("set_startup_entry_enabled", "enabled", args);
  if (!enabled) return std::move(enabled).take_error();
  return wire::encode(startup::set_startup_entry_enabled(startup, *id, *enabled));
}

std::vector<CommandSpec> startup_commands() {
  return {
      {"list_startup_entries", Mode::background, with_system_env<list_startup_entries_with>},
      {"set_startup_entry_enabled", Mode::synchronous,
       with_system_env<set_startup_entry_enabled_with>},
  };
}

}  // namespace corvantix::commands
