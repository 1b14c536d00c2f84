#pragma once
// The actions the health cards suggest: a fixed set of Settings, Security and Windows
// Update URIs opened through the shell, and a fixed set of system tools started by their
// full path. The disk check and the restart need administrator rights and go through
// the elevated worker when the program does not have them. Anything else is refused.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "elevated/client.h"
#include "platform/context.h"
#include "platform/shell_open.h"

namespace corvantix::health {

struct HealthActionPorts {
  const platform::Context& ctx;  // processes, environment
  const platform::ShellOpen& shell;
  std::function<bool()> is_elevated;
  elevated::ElevatedTaskRunner run_elevated;
};

// None when the action was started (or the worker started it); else the error text:
// "unknown action kind: <kind>", "rejected URI scheme: <target>", "rejected shell
// target: <target>", the system's text of a failed start, the elevated run's error
// text, or the worker's own message when its result says it failed.
std::optional<std::string> run_health_action(const HealthActionPorts& ports, std::string_view kind,
                                             std::string_view target);

// The same over the process's shell opener, elevation answer and elevated client.
std::optional<std::string> run_health_action(const platform::Context& ctx, std::string_view kind,
                                             std::string_view target);

}  // namespace corvantix::health
