/*
 * Runs one package upgrade from request to result. run_package_upgrade checks the source and id,
 * announces the command, builds a process spec, starts the child and blocks until it ends, while
 * the line handler forwards output. The running child and its cancelled flag sit in one shared
 * entry, which cancel_package_upgrade looks up in the table by task id. A cancel sets that flag,
 * and the run reads it after the wait to build the result it emits and returns.
 */
#include "packages/upgrade_runner.h"

#include <memory>
#include <vector>

#include "core/text.h"
#include "packages/package_scripts.h"

namespace corvantix::packages {

namespace {

// Upper bound in bytes for scoop and npm ids; an id of exactly 200 characters still passes.
constexpr std::size_t kMaxManagedIdLength = 200;

// ASCII only, and tested by explicit ranges, so the outcome does not depend on the locale. "@" and
// "/" let a scoped npm name such as "@scope/tool" through.
bool is_id_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' ||
         c == '+' || c == '-' || c == '.' || c == '/' || c == '_';
}

bool is_safe_id(std::string_view source, std::string_view id) {
  // A leading dash would read as an option of any of the three managers.
  if (id.starts_with('-')) return false;
  // A winget id skips the length and character rules below: it is passed as an argument of its
  // own, not through PowerShell.
  if (source == "winget") return true;
  if (id.empty() || id.size() > kMaxManagedIdLength) return false;
  for (char c : id) {
    if (!is_id_character(c)) return false;
  }
  return true;
}

// The command as the user sees it, in the "info" line.
std::string shown_command(std::string_view source, const std::string& id) {
  // This text is for display and is not what gets executed. The last return serves npm without a
  // test, because the caller has already refused other sources.
  if (source == "winget") return "$ winget upgrade --id " + id + " --silent";
  if (source == "scoop") return "$ scoop update " + id;
  return "$ npm install -g " + id + "@latest";
}

std::vector<std::string> powershell_args(std::string command) {
  return {"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
          "Bypass",     "-Command",        std::move(command)};
}

// winget is started directly with the id as a separate argument; scoop and npm go through a
// PowerShell script that gets the id from the environment.
Result<platform::ProcessSpec> upgrade_spec(const UpgradePorts& ports, const std::string& source,
                                           const std::string& id) {
  platform::ProcessSpec spec;
  if (source == "winget") {
    // Looked up for each run; when it yields nothing, the run ends with this error after its
    // "info" line and without a "done" event.
    std::optional<std::string> winget = ports.winget();
    if (!winget) return make_error("winget cannot be started: it is not on PATH");
    spec.program = *winget;
    spec.args = {"upgrade",
                 "--id",
                 id,
                 "--silent",
                 "--accept-package-agreements",
                 "--accept-source-agreements"};
    return spec;
  }
  spec.program = ports.powershell;
  spec.env = {{std::string(kPackageIdVariable), id}};
  spec.args = powershell_args(
      std::string(source == "scoop" ? scoop_update_script() : npm_install_script()));
  return spec;
}

// Standard output line by line; the first line that is not UTF-8 ends what is sent (the
// port keeps draining the pipe, so the child never blocks on it).
platform::LineHandler forward_upgrade_output(const UpgradePorts& ports,
                                             const std::string& task_id) {
  // Held by shared pointer so that copies of the handler see the same flag. `ports` is captured by
  // reference and must outlive the child's output, which the wait in run_package_upgrade ensures.
  auto stopped = std::make_shared<bool>(false);
  return [&ports, task_id, stopped](const std::string& line) {
    if (*stopped) return;
    if (!is_valid_utf8(line)) {
      *stopped = true;
      return;
    }
    ports.emit(kUpgradeLineEvent,
               maintenance::maint_line_payload(task_id, maintenance::kStdoutStream, line));
  };
}

}  // namespace

UpgradeCancelTable& upgrade_cancel_table() {
  static UpgradeCancelTable table;
  return table;
}

// The returned ports keep a reference to `ctx`, which must outlive them. PowerShell's path is
// resolved once here, winget's at each call of the lambda.
UpgradePorts system_upgrade_ports(const platform::Context& ctx, maintenance::EventEmitter emit) {
  return {*ctx.processes, [&ctx] { return ctx.processes->find_in_path("winget.exe"); },
          ctx.processes->system_program("WindowsPowerShell\\v1.0\\powershell.exe"),
          upgrade_cancel_table(), std::move(emit)};
}

// The prefix keeps runs of the same name apart: "tool" gives "scoop::tool" and "npm::tool".
std::string upgrade_task_id(std::string_view source, std::string_view id) {
  if (source == "winget") return std::string(id);
  return std::string(source) + "::" + std::string(id);
}

Result<maintenance::ToolRunResult> run_package_upgrade(const UpgradePorts& ports,
                                                       const std::string& source,
                                                       const std::string& id) {
  // Must come first, since the helpers below treat a source they do not recognise as npm.
  if (source != "npm" && source != "scoop" && source != "winget") {
    return make_error("unknown source: " + source);
  }
  if (!is_safe_id(source, id)) return make_error("rejected unsafe package id: " + id);
  const std::string task_id = upgrade_task_id(source, id);
  ports.emit(kUpgradeLineEvent, maintenance::maint_line_payload(task_id, maintenance::kInfoStream,
                                                                shown_command(source, id)));
  Result<platform::ProcessSpec> spec = upgrade_spec(ports, source, id);
  if (!spec) return std::move(spec).take_error();
  // Standard error is read and dropped: it is never forwarded.
  auto started = ports.processes.start(*spec, forward_upgrade_output(ports, task_id),
                                       [](const std::string&) {});
  if (!started) return std::move(started).take_error();
  std::shared_ptr<platform::ChildProcess> child = std::move(*started);

  // The entry needs the child, so it is made after the start; a cancel that comes earlier finds no
  // run and returns false.
  auto entry = std::make_shared<UpgradeProcessEntry>(child, false);
  maintenance::ToolTableSlot slot(ports.table, task_id, entry);
  // The port's wait ends when the child has ended and its pipes are drained, so every
  // line is out before "done" (a descendant holding the pipe delays it).
  const int code = child->wait();
  slot.release();

  // Read once, so both result fields agree. A child that exits with 0 after a cancel is reported
  // as cancelled and not as a success.
  const bool cancelled = entry->cancelled.load();
  const maintenance::ToolRunResult result{task_id, code, code == 0 && !cancelled, cancelled};
  ports.emit(kUpgradeDoneEvent, maintenance::tool_run_result_to_json(result));
  return result;
}

bool cancel_package_upgrade(UpgradeCancelTable& table, std::string_view task_id) {
  std::shared_ptr<UpgradeProcessEntry> entry = table.find(task_id);
  if (!entry) return false;
  // Set before the kill: the kill wakes the waiting run, which must already find the flag set.
  entry->cancelled.store(true);
  if (entry->child) return entry->child->kill_tree();
  return entry->pid.load() == 0;
}

}  // namespace corvantix::packages
