/*
 * Takes one device id from the caller to a recorded result. The id is trimmed and checked first,
 * and only one that passes goes on to pnputil, either in this process or as a single task for the
 * elevated worker. The handler registered for the worker ends in the same pnputil call, so both
 * routes share one meaning of success. Every outcome, a refused id included, returns to one place
 * that writes the audit line and builds the result.
 */
#include "cleanup/device_removal.h"

#include "cleanup/audit_log.h"
#include "common/elevation.h"
#include "core/text.h"
#include "elevated/task_validation.h"

namespace corvantix::cleanup {

std::optional<std::string> instance_id_problem(std::string_view trimmed) {
  return elevated::instance_id_problem(trimmed);
}

ElevatedResult remove_device_with_pnputil(const platform::Context& ctx, std::string_view id) {
  platform::ProcessSpec spec;
  spec.program = ctx.processes->system_program("pnputil.exe");
  spec.args = {"/remove-device", std::string(id), "/force"};
  auto ran = ctx.processes->run(spec);
  if (!ran) return {false, ran.error()};
  if (ran->exit_code != 0) {
    // Both streams are joined because either may hold the explanation; the trim drops the joining
    // line break when one is empty.
    return {false, trim_unicode(utf8_lossy(ran->out) + "\n" + utf8_lossy(ran->err))};
  }
  return {true, "Removed"};
}

namespace {

ElevatedResult through_worker(std::string trimmed, const elevated::ElevatedTaskRunner& run) {
  elevated::ElevatedRunResult ran = run({elevated::RemovePnpDevice{std::move(trimmed)}});
  // A failed run is reported before its results are looked at, and front() below needs at least
  // one result.
  if (!ran.ok()) return {false, elevated::format_elevated_run_error(*ran.error)};
  if (ran.results.empty()) return {false, std::string(kEmptyElevatedResult)};
  return ran.results.front();
}

}  // namespace

DeleteResult remove_pnp_device_item(const RemovalPorts& ports, std::string_view id, bool elevated,
                                    const elevated::ElevatedTaskRunner& run_elevated) {
  // The caller's spelling is kept for the audit line and the result, while pnputil and the worker
  // get the trimmed id.
  const std::string given(id);
  std::string trimmed = trim_unicode(given);
  ElevatedResult outcome;
  if (auto problem = instance_id_problem(trimmed)) {
    outcome = {false, *problem};
  } else if (elevated) {
    outcome = remove_device_with_pnputil(ports.ctx, trimmed);
  } else {
    outcome = through_worker(std::move(trimmed), run_elevated);
  }
  std::optional<std::string> error;
  if (!outcome.ok) error = outcome.message;
  audit_log_append(ports.ctx, ports.locks, "pnp-remove", given, 0, outcome.ok, error);
  return DeleteResult{given, outcome.ok, error, 0};
}

DeleteResult remove_pnp_device_item(const RemovalPorts& ports, std::string_view id) {
  return remove_pnp_device_item(ports, id, is_process_elevated(),
                                elevated::system_elevated_task_runner());
}

void register_device_removal_handler(elevated::TaskHandlers& handlers) {
  handlers.on<elevated::RemovePnpDevice>(
      [](const elevated::TaskRunContext& run, const elevated::RemovePnpDevice& task) {
        return remove_device_with_pnputil(run.ctx, task.instance_id);
      });
}

}  // namespace corvantix::cleanup
