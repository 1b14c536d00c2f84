/*
 * Answers the commands on installed programs, each through a body that takes its ports as a
 * parameter. A table ties command names to bodies; app_commands wraps each one so that it runs on
 * the system's ports, while app_command_body hands out the bare body for a caller with its own.
 * Apart from the uninstall, the bodies do their work in a blocking job and wait for it. Results
 * leave as text from wire::encode, and arguments that cannot be read end a command before its work
 * starts.
 */
#include "commands/app_commands.h"

#include <memory>
#include <string>
#include <utility>

#include "apps/leftover_folders.h"
#include "apps/prefetch_usage.h"
#include "apps/uninstaller_launch.h"
#include "apps/unused_apps.h"
#include "cleanup/audit_log.h"
#include "runtime/runtime.h"
#include "wire/record.h"

namespace corvantix::commands {

namespace {

// Unlike the reports below, an unfinished job is an error here, so the caller can tell a failed
// scan from an empty list.
Result<std::string> list_installed_apps_body(CommandEnv& env, const wire::Arguments&,
                                             const AppPorts& ports) {
  const platform::Context& ctx = env.ctx;
  // The job holds ctx and ports by reference. That works because join comes before the return; a
  // body that returned without waiting would leave the job with dangling references.
  auto job = env.runtime.spawn_blocking(
      [&ctx, &ports] { return apps::list_installed_apps(ctx, ports.registry, ports.sources); });
  auto outcome = job.join();
  if (!outcome) return make_error("installed-apps scanner panicked: " + outcome.error());
  return wire::encode(*outcome);
}

// The three reports below answer an empty array when their job did not finish.
Result<std::string> app_usage_map_body(CommandEnv& env, const wire::Arguments&, const AppPorts&) {
  const platform::Context& ctx = env.ctx;
  auto outcome =
      env.runtime.spawn_blocking([&ctx] { return apps::read_prefetch_usage(ctx); }).join();
  return wire::encode(outcome ? *outcome : std::vector<apps::AppUsage>{});
}

Result<std::string> list_leftovers_body(CommandEnv& env, const wire::Arguments& args,
                                        const AppPorts& ports) {
  // An absent minAgeDays stays an empty optional and is passed on as such, so the choice of a
  // default is left to find_leftover_folders.
  Result<std::optional<std::int64_t>> min_age =
      wire::arg_opt<std::int64_t>("list_leftovers", "minAgeDays", args);
  if (!min_age) return std::move(min_age).take_error();
  const platform::Context& ctx = env.ctx;
  const std::optional<std::int64_t> days = *min_age;
  auto outcome = env.runtime
                     .spawn_blocking([&ctx, &ports, days] {
                       return apps::find_leftover_folders(ctx, ports.registry, days,
                                                          ports.sources.uninstall_roots);
                     })
                     .join();
  return wire::encode(outcome ? *outcome : std::vector<apps::LeftoverFolder>{});
}

Result<std::string> list_unused_apps_body(CommandEnv& env, const wire::Arguments& args,
                                          const AppPorts& ports) {
  // Read with arg, not arg_opt: this threshold has no fallback, and a failure to read it is the
  // command's error.
  Result<std::uint32_t> threshold =
      wire::arg<std::uint32_t>("list_unused_apps", "thresholdDays", args);
  if (!threshold) return std::move(threshold).take_error();
  const platform::Context& ctx = env.ctx;
  const std::uint32_t days = *threshold;
  auto outcome = env.runtime
                     .spawn_blocking([&ctx, &ports, days] {
                       return apps::find_unused_apps(ctx, ports.registry, days, ports.sources);
                     })
                     .join();
  return wire::encode(outcome ? *outcome : std::vector<apps::UnusedApp>{});
}

// Null when the job did not finish.
Result<std::string> app_icon_for_body(CommandEnv& env, const wire::Arguments& args,
                                      const AppPorts& ports) {
  Result<std::string> path = wire::arg_text("app_icon_for", "path", args);
  if (!path) return path;
  const platform::Context& ctx = env.ctx;
  // Owns the extractor made when the ports bring none. It is declared out here, not inside the if,
  // because the job uses it through `icons` until join returns.
  std::unique_ptr<platform::IconExtractor> system;
  if (ports.icons == nullptr) system = platform::make_icon_extractor(*ctx.fs);
  const platform::IconExtractor& icons = ports.icons != nullptr ? *ports.icons : *system;
  apps::IconMemoryCache& cache =
      ports.icon_cache != nullptr ? *ports.icon_cache : apps::icon_memory_cache();
  const std::string location = *path;
  auto outcome = env.runtime
                     .spawn_blocking([&ctx, &icons, &cache, location] {
                       return apps::app_icon_for(ctx, icons, cache, location);
                     })
                     .join();
  return wire::encode(outcome ? *outcome : std::optional<std::string>());
}

// Looks the id up in a fresh listing of the uninstall entries and launches what that entry
// describes; the caller supplies only the id and the quiet flag. There is no job here, so the
// lookup and the launch run on the calling thread.
Result<std::string> uninstall_app_body(CommandEnv& env, const wire::Arguments& args,
                                       const AppPorts& ports) {
  Result<std::string> app_id = wire::arg_text("uninstall_app", "appId", args);
  if (!app_id) return app_id;
  Result<bool> quiet = wire::arg_bool("uninstall_app", "quiet", args);
  if (!quiet) return std::move(quiet).take_error();

  const std::vector<apps::InstalledApp> listed =
      apps::list_uninstall_entries(ports.registry, ports.sources.uninstall_roots);
  // Points into `listed`, which must therefore stay alive and unchanged until the launch and the
  // audit line are done.
  const apps::InstalledApp* app = nullptr;
  for (const apps::InstalledApp& candidate : listed) {
    // The ids are compared exactly, letter case included, and the first match wins should an id
    // occur twice.
    if (candidate.id == *app_id) {
      app = &candidate;
      break;
    }
  }
  if (app == nullptr) {
    // A miss leaves an audit line too, with the id as given, and under "uninstall" even when quiet
    // was asked for.
    cleanup::audit_log_append(env.ctx, ports.locks, "uninstall", *app_id, 0, false,
                              "app not found");
    return make_error("App not found: " + *app_id);
  }
  // Name "Foo" with id "bar" gives "Foo (id=bar)"; without a name it becomes "bar (id=bar)".
  const std::string target = (app->name.empty() ? *app_id : app->name) + " (id=" + *app_id + ")";
  const apps::UninstallResult result = apps::launch_uninstaller(env.ctx, *app, *quiet);
  cleanup::audit_log_append(env.ctx, ports.locks, *quiet ? "uninstall-quiet" : "uninstall", target,
                            0, result.launched, result.error);
  // A launch that failed is still a successful command: the caller has to look at `launched` and
  // `error` in the result.
  return wire::encode(result);
}

struct AppNamedBody {
  std::string_view name;
  AppBody body;
};

// app_commands picks these rows by index and sets the mode beside each index, so the order
// matters: another row moved to index 1 would become the synchronous one. The table is constexpr
// because its bodies serve as template arguments.
constexpr AppNamedBody kAppBodies[] = {
    {"list_installed_apps", list_installed_apps_body},
    {"uninstall_app", uninstall_app_body},
    {"app_usage_map", app_usage_map_body},
    {"list_leftovers", list_leftovers_body},
    {"list_unused_apps", list_unused_apps_body},
    {"app_icon_for", app_icon_for_body},
};

// Taking the body as a template argument yields a separate plain function for each one, with the
// two parameters of a command and no captured state.
template <AppBody B>
Result<std::string> with_system_ports(CommandEnv& env, const wire::Arguments& args) {
  // The registry lives in this frame and the ports only refer to it, so a body must be finished
  // with it when it returns.
  const std::unique_ptr<platform::Registry> registry = platform::make_system_registry();
  // The sources keep their defaults and both icon pointers stay null, which makes
  // app_icon_for_body choose the system's extractor and the process-wide cache.
  const AppPorts ports{*registry, cleanup::system_process_locks(), {}};
  return B(env, args, ports);
}

}  // namespace

std::vector<CommandSpec> app_commands() {
  return {
      {kAppBodies[0].name, Mode::background, with_system_ports<kAppBodies[0].body>},
      {kAppBodies[1].name, Mode::synchronous, with_system_ports<kAppBodies[1].body>},
      {kAppBodies[2].name, Mode::background, with_system_ports<kAppBodies[2].body>},
      {kAppBodies[3].name, Mode::background, with_system_ports<kAppBodies[3].body>},
      {kAppBodies[4].name, Mode::background, with_system_ports<kAppBodies[4].body>},
      {kAppBodies[5].name, Mode::background, with_system_ports<kAppBodies[5].body>},
  };
}

// The body comes without the with_system_ports wrapper, so it works on exactly the ports the
// caller passes.
AppBody app_command_body(std::string_view name) {
  for (const AppNamedBody& row : kAppBodies) {
    if (row.name == name) return row.body;
  }
  return nullptr;
}

}  // namespace corvantix::commands
