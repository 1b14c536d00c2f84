/*
 * Adapts calls to the scan routines and turns their answers into JSON text. The handlers that take
 * arguments decode them first and return a decoding error before any scan routine is reached.
 * run_scan carries one scan through within its own call and emits progress on the way, while
 * run_scans hands over a list of ids and encodes what comes back.
 */
#include "commands/scan_commands.h"

#include <string>
#include <utility>

#include "modules/module_meta.h"
#include "modules/scan_result_text.h"
#include "modules/scan_run.h"
#include "wire/writer.h"

namespace corvantix::commands {

namespace {

Result<std::string> run_scan_command(CommandEnv& env, const wire::Arguments& args) {
  Result<std::string> id = wire::arg_text("run_scan", "moduleId", args);
  if (!id) return std::move(id).take_error();
  // The progress callback holds its own copy of the events handle, so it does not refer back to
  // env when it emits.
  ScanRunEnv run{env.state.manifests, env.ctx, env.runtime,
                 [events = env.events](std::string payload) {
                   events.emit(std::string(scan_progress_event), std::move(payload));
                 }};
  Result<ScanResult> result = run_scan(run, *id);
  if (!result) return std::move(result).take_error();
  // The text must be built before the result is moved into the freeing job below, which leaves
  // *result emptied.
  std::string text = scan_result_text(*result);
  // Tens of thousands of items take a while to free: that happens on a blocking thread
  // while the reply is on its way.
  (void)env.runtime.spawn_blocking(
      [spent = std::move(*result)]() mutable { const ScanResult freed = std::move(spent); });
  return text;
}

Result<std::string> run_scans_command(CommandEnv& env, const wire::Arguments& args) {
  Result<std::vector<std::string>> ids = wire::arg_text_list("run_scans", "moduleIds", args);
  if (!ids) return std::move(ids).take_error();
  return wire::encode(run_scans(env.state.manifests, env.ctx, *ids));
}

// Finds the scan by module id alone and needs nothing from the environment; the reply tells what
// cancel_scan reported.
Result<std::string> cancel_scan_command(CommandEnv&, const wire::Arguments& args) {
  Result<std::string> id = wire::arg_text("cancel_scan", "moduleId", args);
  if (!id) return std::move(id).take_error();
  return std::string(cancel_scan(*id) ? "true" : "false");
}

Result<std::string> list_module_meta_command(CommandEnv& env, const wire::Arguments&) {
  return list_module_meta(env.ctx);
}

}  // namespace

std::vector<CommandSpec> scan_commands() {
  return {
      {"run_scan", Mode::background, run_scan_command},
      {"run_scans", Mode::synchronous, run_scans_command},
      {"cancel_scan", Mode::synchronous, cancel_scan_command},
      {"list_module_meta", Mode::synchronous, list_module_meta_command},
  };
}

}  // namespace corvantix::commands
