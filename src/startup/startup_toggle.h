#pragma once
// Disabling and re-enabling one startup entry by its listed id, reversibly: a Run value
// is renamed with "CorvantixDisabled__" (its type and bytes kept), a Startup-folder file
// moves into "CorvantixDisabled", a logon task is switched in the Task Scheduler, a
// service is set to manual start. What a restore needs goes into startup-state.json.
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "elevated/client.h"
#include "elevated/task_handlers.h"
#include "platform/context.h"
#include "platform/registry.h"
#include "startup/state_file.h"
#include "wire/record.h"

namespace corvantix::startup {

struct StartupToggleResult {
  std::string id;
  bool ok = false;
  bool enabled = false;  // the wanted state when ok, its opposite otherwise
  std::string message;
  bool operator==(const StartupToggleResult&) const = default;
};

// What a toggle reaches: the ports, the registry, whether this process is elevated and
// how a service toggle runs in the elevated worker when it is not.
struct StartupEnv {
  const platform::Context& ctx;
  const platform::Registry& registry;
  std::function<bool()> is_elevated;
  elevated::ElevatedTaskRunner run_elevated;
};

// The toggle with its audit line ("startup-enable", "startup-disable", "service-enable"
// or "service-disable"; target the id), written for every call.
StartupToggleResult set_startup_entry_enabled(const StartupEnv& env, const std::string& id,
                                              bool enabled);

// The toggle alone, without the audit line.
StartupToggleResult toggle_startup_entry(const StartupEnv& env, const std::string& id,
                                         bool enabled);

// A service to manual start (recording how it started) or back to its recorded start
// mode; `state` is changed in place and saved by the caller. The success or error text.
Result<std::string> set_service_enabled(const platform::Context& ctx, const std::string& name,
                                        bool enabled, StateFile& state);

// The elevated worker's setServiceEnabled task: state file loaded (a file that cannot
// be read is left alone and the task fails), the toggle, the file saved.
elevated::ElevatedResult run_set_service_enabled_task(const platform::Context& ctx,
                                                      const elevated::SetServiceEnabled& task);
void register_set_service_enabled_handler(elevated::TaskHandlers& handlers);

}  // namespace corvantix::startup

template <>
struct corvantix::wire::Record<corvantix::startup::StartupToggleResult> {
  using R = corvantix::startup::StartupToggleResult;
  static constexpr std::string_view name = "StartupToggleResult";
  static constexpr auto fields =
      std::make_tuple(field("id", &R::id), field("ok", &R::ok), field("enabled", &R::enabled),
                      field("message", &R::message));
};
