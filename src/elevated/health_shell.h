#pragma once
// The two shell actions of the health screen that the worker starts: the restart in 60
// seconds and the disk check of one drive in a console window of its own. Nothing else
// is accepted as a target.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "elevated/task_files.h"
#include "elevated/task_handlers.h"
#include "platform/context.h"

namespace corvantix::elevated {

inline constexpr std::string_view kRestartTarget =
    "shutdown /r /t 60 /c \"Corvantix: restart in 60s\"";
// kDiskCheckTargetPrefix, one upper-case drive letter, ":".
inline constexpr std::string_view kDiskCheckTargetPrefix = "cmd /c start \"\" cmd /k chkdsk ";

// The program of the System32 folder and its arguments for an allowed target.
struct HealthShellCommand {
  std::string program;  // file name in System32
  std::vector<std::string> args;
};

// None for any target that is not exactly one of the two forms. System programs inside
// the disk check's arguments are named by their full path too.
std::optional<HealthShellCommand> health_shell_command(std::string_view target,
                                                       std::string_view system32 = {});

// Starts the target's program without a window in the Windows folder and does not wait:
// "Spawned: <target>", or "Failed to spawn '<target>': <error>".
ElevatedResult spawn_health_shell(const platform::Context& ctx, std::string_view target);

// The worker's run of runHealthShell tasks.
void register_health_shell_handler(TaskHandlers& handlers);

}  // namespace corvantix::elevated
