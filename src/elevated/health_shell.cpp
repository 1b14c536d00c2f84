/*
 * Maps a target text to a fixed program with fixed arguments and starts it detached. The task
 * handler hands the target to spawn_health_shell, which asks health_shell_command for the mapping
 * and builds the process from that answer; of the target itself, only a drive letter reaches the
 * arguments. A target without a mapping gives a failed result before a process is started.
 */
#include "elevated/health_shell.h"

#include "core/winpath.h"

namespace corvantix::elevated {

std::optional<HealthShellCommand> health_shell_command(std::string_view target,
                                                       std::string_view system32) {
  auto system_program = [&](std::string_view name) {
    return system32.empty() ? std::string(name) : winpath::join(system32, name);
  };
  if (target == kRestartTarget) {
    return HealthShellCommand{"shutdown.exe",
                              {"/r", "/t", "60", "/c", "Corvantix: restart in 60s"}};
  }
  // The exact length leaves room for one letter and the colon, so the prefix followed by "C:"
  // passes while "C: /f" is refused. It also keeps the index below in range.
  if (target.size() == kDiskCheckTargetPrefix.size() + 2 &&
      target.starts_with(kDiskCheckTargetPrefix) && target.back() == ':') {
    const char letter = target[kDiskCheckTargetPrefix.size()];
    if (letter >= 'A' && letter <= 'Z') {
      // The /k switch keeps the new console open after chkdsk ends, so its report stays readable.
      return HealthShellCommand{"cmd.exe",
                                {"/c", "start", "", system_program("cmd.exe"), "/k",
                                 system_program("chkdsk.exe"), std::string(1, letter) + ":"}};
    }
  }
  return std::nullopt;
}

ElevatedResult spawn_health_shell(const platform::Context& ctx, std::string_view target) {
  const std::string system32 = winpath::parent(ctx.processes->system_program("cmd.exe"));
  auto command = health_shell_command(target, system32);
  if (!command) return {false, "Unmapped elevated shell target: " + std::string(target)};
  platform::ProcessSpec spec;
  spec.program = ctx.processes->system_program(command->program);
  spec.args = command->args;
  spec.working_dir = ctx.env->get("SystemRoot").value_or("C:\\Windows");
  auto started = ctx.processes->spawn_detached(spec);
  if (!started) {
    return {false, "Failed to spawn '" + std::string(target) + "': " + started.error()};
  }
  return {true, "Spawned: " + std::string(target)};
}

void register_health_shell_handler(TaskHandlers& handlers) {
  handlers.on<RunHealthShell>([](const TaskRunContext& run, const RunHealthShell& task) {
    return spawn_health_shell(run.ctx, task.target);
  });
}

}  // namespace corvantix::elevated
