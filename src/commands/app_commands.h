#pragma once
// The rows of installed programs: uninstall_app (synchronous), and in the background
// list_installed_apps, app_usage_map, list_leftovers, list_unused_apps and app_icon_for.
#include <string_view>
#include <vector>

#include "apps/icon_cache.h"
#include "apps/installed_listing.h"
#include "commands/command.h"
#include "platform/process_lock.h"
#include "platform/registry.h"

namespace corvantix::commands {

std::vector<CommandSpec> app_commands();

// What the rows read beside `CommandEnv::ctx`. The rows use the system's registry and
// sources; tests hand in their own.
struct AppPorts {
  const platform::Registry& registry;
  const platform::ProcessLocks& locks;
  apps::ListingSources sources;
  // app_icon_for: the system's extractor and the process-wide cache when null.
  const platform::IconExtractor* icons = nullptr;
  apps::IconMemoryCache* icon_cache = nullptr;
};

using AppBody = Result<std::string> (*)(CommandEnv& env, const wire::Arguments& args,
                                        const AppPorts& ports);

// The body of the row `name` with its ports as a parameter; null for another name.
AppBody app_command_body(std::string_view name);

}  // namespace corvantix::commands
