#include "commands/app_commands.h"

#include <memory>
#include <string>
#include <utility>

#include "apps/uninstaller_launch.h"
#include "cleanup/audit_log.h"
#include "runtime/runtime.h"
#include "wire/record.h"

namespace corvantix::commands {

namespace {

Result<std::string> list_installed_apps_body(CommandEnv& env, const wire::Arguments&,
                                             const AppPorts& ports) {
  const platform::Context& ctx = env.ctx;
  auto job = env.runtime.spawn_blocking(
      [&ctx, &ports] { return apps::list_installed_apps(ctx, ports.registry, ports.sources); });
  auto outcome = job.join();
  if (!outcome) return make_error("installed-apps scanner panicked: " + outcome.error());
  return wire::encode(*outcome);
}

Result<std::string> uninstall_app_body(CommandEnv& env, const wire::Arguments& args,
                                       const AppPorts& ports) {
  Result<std::string> app_id = wire::arg_text("uninstall_app", "appId", args);
  if (!app_id) return app_id;
  Result<bool> quiet = wire::arg_bool("uninstall_app", "quiet", args);
  if (!quiet) return std::move(quiet).take_error();

  const std::vector<apps::InstalledApp> listed =
      apps::list_uninstall_entries(ports.registry, ports.sources.uninstall_roots);
  const apps::InstalledApp* app = nullptr;
  for (const apps::InstalledApp& candidate : listed) {
    if (candidate.id == *app_id) {
      app = &candidate;
      break;
    }
  }
  if (app == nullptr) {
    cleanup::audit_log_append(env.ctx, ports.locks, "uninstall", *app_id, 0, false,
                              "app not found");
    return make_error("App not found: " + *app_id);
  }
  const std::string target = (app->name.empty() ? *app_id : app->name) + " (id=" + *app_id + ")";
  const apps::UninstallResult result = apps::launch_uninstaller(env.ctx, *app, *quiet);
  cleanup::audit_log_append(env.ctx, ports.locks, *quiet ? "uninstall-quiet" : "uninstall", target,
                            0, result.launched, result.error);
  return wire::encode(result);
}

struct NamedBody {
  std::string_view name;
  AppBody body;
};

constexpr NamedBody kBodies[] = {
    {"list_installed_apps", list_installed_apps_body},
    {"uninstall_app", uninstall_app_body},
};

template <AppBody B>
Result<std::string> with_system_ports(CommandEnv& env, const wire::Arguments& args) {
  const std::unique_ptr<platform::Registry> registry = platform::make_system_registry();
  const AppPorts ports{*registry, cleanup::system_process_locks(), {}};
  return B(env, args, ports);
}

}  // namespace

std::vector<CommandSpec> app_commands() {
  return {
      {kBodies[0].name, Mode::background, with_system_ports<kBodies[0].body>},
      {kBodies[1].name, Mode::synchronous, with_system_ports<kBodies[1].body>},
  };
}

AppBody app_command_body(std::string_view name) {
  for (const NamedBody& row : kBodies) {
    if (row.name == name) return row.body;
  }
  return nullptr;
}

}  // namespace corvantix::commands
