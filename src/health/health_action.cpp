/*
 * Turns an action's kind and target into a URI open or a program start, and answers an error text
 * or nothing on success. URIs are accepted by prefix, while shell targets must be recognised as a
 * whole and are mapped to a program and arguments, so the target text is not itself run as a
 * command line. A start that needs administrator rights runs directly when the process has them
 * and otherwise goes to the elevated worker, whose result is waited for and passed on.
 */
#include "health/health_action.h"

#include <vector>

#include "common/elevation.h"
#include "core/winpath.h"
#include "elevated/health_shell.h"

namespace corvantix::health {

namespace {

// Compared byte for byte, letter case included.
constexpr std::string_view kUriPrefixes[] = {
    "ms-settings:",     "ms-availablenetworks:", "ms-defender:",
    "windowsdefender:", "windowsupdate:",        "ms-clock:",
};

// The flag is false for the tools listed in shell_start and true for whatever
// elevated::health_shell_command recognises.
struct ShellStart {
  elevated::HealthShellCommand command;
  bool needs_admin = false;
};

// The program (a file name in System32) and its arguments for an accepted target.
// Programs named inside cmd's "start" are named by their full path too.
std::optional<ShellStart> shell_start(std::string_view target, const std::string& system32) {
  auto in_system32 = [&](std::string_view name) { return winpath::join(system32, name); };
  auto through_start = [&](std::vector<std::string> rest) {
    // /c lets cmd exit once start has launched the program. The path and its switches are appended
    // as separate arguments, so "perfmon.exe /rel" passes the full path and "/rel" as two items.
    std::vector<std::string> args = {"/c", "start", ""};
    args.insert(args.end(), rest.begin(), rest.end());
    return ShellStart{{"cmd.exe", std::move(args)}, false};
  };
  // Whole strings are compared, so an added space or switch makes a target unknown.
  if (target == "taskmgr") return ShellStart{{"taskmgr.exe", {}}, false};
  if (target == "perfmon.exe") return ShellStart{{"perfmon.exe", {}}, false};
  if (target == "perfmon.exe /rel") return through_start({in_system32("perfmon.exe"), "/rel"});
  // An .msc file is a console document, not an executable, so start has to open it through its
  // file association.
  if (target == "eventvwr.msc") return through_start({in_system32("eventvwr.msc")});
  if (target == "devmgmt.msc") return through_start({in_system32("devmgmt.msc")});
  if (auto admin = elevated::health_shell_command(target, system32)) {
    return ShellStart{std::move(*admin), true};
  }
  return std::nullopt;
}

// Reports just whether the start succeeded; what the tool does afterwards is not followed.
std::optional<std::string> start_detached(const platform::Context& ctx,
                                          const elevated::HealthShellCommand& command) {
  platform::ProcessSpec spec;
  spec.program = ctx.processes->system_program(command.program);
  spec.args = command.args;
  // The tool starts in the Windows folder instead of wherever this program happens to run from.
  spec.working_dir = ctx.env->get("SystemRoot").value_or("C:\\Windows");
  auto started = ctx.processes->spawn_detached(spec);
  if (!started) return started.error();
  return std::nullopt;
}

std::optional<std::string> open_uri(const HealthActionPorts& ports, std::string_view target) {
  bool accepted = false;
  // Each prefix ends in its colon, so a longer scheme name that merely begins alike does not
  // match. The part after the colon is passed on unchanged.
  for (std::string_view prefix : kUriPrefixes) accepted = accepted || target.starts_with(prefix);
  if (!accepted) return "rejected URI scheme: " + std::string(target);
  if (Status opened = ports.shell.open_uri(std::string(target)); !opened) return opened.error();
  return std::nullopt;
}

std::optional<std::string> run_shell(const HealthActionPorts& ports, std::string_view target) {
  // Taken from the resolved path of cmd.exe, so paths inside the arguments name the same folder as
  // the programs started directly.
  const std::string system32 = winpath::parent(ports.ctx.processes->system_program("cmd.exe"));
  std::optional<ShellStart> start = shell_start(target, system32);
  if (!start) return "rejected shell target: " + std::string(target);
  // Elevation is asked about just for targets that need it; Task Manager, for example, starts
  // without the question.
  if (!start->needs_admin || ports.is_elevated()) return start_detached(ports.ctx, start->command);
  std::vector<elevated::ElevatedTask> tasks;
  // The worker is sent the target text, not the command resolved above.
  tasks.emplace_back(elevated::RunHealthShell{std::string(target)});
  elevated::ElevatedRunResult run = ports.run_elevated(std::move(tasks));
  if (run.error) return elevated::format_elevated_run_error(*run.error);
  // This must come before back() is called, which is undefined on an empty vector. One task was
  // sent, so the last result is its result.
  if (run.results.empty()) return std::string("Empty elevated result");
  // The worker reports a failed start in its result; it is this action's failure too.
  if (!run.results.back().ok) return run.results.back().message;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> run_health_action(const HealthActionPorts& ports, std::string_view kind,
                                             std::string_view target) {
  if (kind == "uri") return open_uri(ports, target);
  if (kind == "shell") return run_shell(ports, target);
  return "unknown action kind: " + std::string(kind);
}

// The opener is held in a local because the ports keep a reference to it; it must live until the
// call below returns.
std::optional<std::string> run_health_action(const platform::Context& ctx, std::string_view kind,
                                             std::string_view target) {
  const std::unique_ptr<platform::ShellOpen> shell = platform::make_shell_open(ctx);
  const HealthActionPorts ports{ctx, *shell, [] { return is_process_elevated(); },
                                elevated::system_elevated_task_runner()};
  return run_health_action(ports, kind, target);
}

}  // namespace corvantix::health
