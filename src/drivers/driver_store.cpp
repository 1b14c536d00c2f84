/*
 * Reads the driver store through PowerShell and removes driver packages with pnputil. A removal is
 * checked first, then either runs in this process or goes as one task to the elevated worker,
 * whose handler ends in the same pnputil call. finish_driver_removal then takes the outcome, turns
 * it into the caller's result and writes the audit line.
 */
#include "drivers/driver_store.h"

#include "cleanup/audit_log.h"
#include "common/powershell_runner.h"
#include "core/text.h"
#include "drivers/driver_scripts.h"
#include "elevated/task_validation.h"
#include "wire/json.h"

namespace corvantix::drivers {

std::vector<DriverEntry> parse_driver_entries(std::string_view text) {
  std::vector<DriverEntry> out;
  if (text.empty() || text == "[]") return out;
  // Repeats are kept for the record's declaration to judge.
  auto value = wire::parse_json(text, wire::RepeatedKeys::keep);
  if (!value) return out;
  auto take = [&out](const wire::Json& element) {
    if (!element.is_object()) return;
    // Each element is decoded on its own, so one that does not fit the record is left out without
    // losing the others.
    auto entry = wire::decode<DriverEntry>(element);
    if (entry) out.push_back(std::move(*entry));
  };
  if (value->is_array()) {
    for (const wire::Json& element : *value) take(element);
  } else {
    take(*value);
  }
  return out;
}

std::vector<DriverEntry> query_driver_store(const platform::Context& ctx) {
  return parse_driver_entries(run_powershell(ctx, driver_store_script()));
}

elevated::ElevatedResult delete_driver_package(const platform::Context& ctx,
                                               std::string_view published_name, bool force) {
  platform::ProcessSpec spec;
  spec.program = ctx.processes->system_program("pnputil.exe");
  spec.args = {"/delete-driver", std::string(published_name)};
  if (force) spec.args.push_back("/force");
  auto ran = ctx.processes->run(spec);
  if (!ran) return {false, ran.error()};
  // The exit code alone decides success; the text of both streams only fills the message, and is
  // decoded lossily because console output need not be UTF-8.
  return {ran->exit_code == 0,
          trim_unicode(utf8_lossy(ran->out)) + trim_unicode(utf8_lossy(ran->err))};
}

// Wraps the name in a task that is never run, so the rule for names lives in one place, the task
// validation. No value means the name is acceptable.
std::optional<std::string> published_name_problem(std::string_view name) {
  return elevated::validate_elevated_task(elevated::RemoveDriver{std::string(name), false});
}

namespace {

// A failure to get the task run at all is folded into a result with ok false, so callers handle
// one shape whichever road was taken.
elevated::ElevatedResult through_worker(std::string_view name, bool force,
                                        const elevated::ElevatedTaskRunner& run) {
  Result<elevated::ElevatedResult> outcome =
      elevated::run_one_elevated_task(run, elevated::RemoveDriver{std::string(name), force});
  if (!outcome) return {false, outcome.error()};
  return std::move(*outcome);
}

}  // namespace

elevated::ElevatedResult remove_driver_package(std::string_view published_name, bool force,
                                               const platform::Context& ctx, bool elevated,
                                               const elevated::ElevatedTaskRunner& run_elevated) {
  const std::string trimmed = trim_unicode(published_name);
  if (trimmed.empty()) return {false, "empty name"};
  // The worker's own check, here too: no other text reaches pnputil on either road.
  if (auto problem = published_name_problem(trimmed)) return {false, *problem};
  if (elevated) return delete_driver_package(ctx, trimmed, force);
  return through_worker(published_name, force, run_elevated);
}

// Without an outcome the result says "join error" and its name is emptied, yet the audit line
// still carries the name that was asked for.
DriverRemoveResult finish_driver_removal(const platform::Context& ctx,
                                         const platform::ProcessLocks& locks,
                                         std::string_view published_name, bool force,
                                         std::optional<elevated::ElevatedResult> outcome) {
  DriverRemoveResult result{std::string(published_name), false, "join error"};
  if (outcome) {
    result.ok = outcome->ok;
    result.message = std::move(outcome->message);
  } else {
    result.published_name.clear();
  }
  // This is a view into result.message, so it is taken after the message has been moved in, and
  // the message must stay unchanged until the audit call returns.
  std::optional<std::string_view> error;
  if (!result.ok) error = result.message;
  // Failures are logged as well as successes, and a forced removal gets its own action name.
  cleanup::audit_log_append(ctx, locks, force ? "driver-remove-force" : "driver-remove",
                            published_name, 0, result.ok, error);
  return result;
}

// The handler shares delete_driver_package with the direct road, so both judge success and build
// the message alike.
void register_driver_removal_handler(elevated::TaskHandlers& handlers) {
  handlers.on<elevated::RemoveDriver>(
      [](const elevated::TaskRunContext& run, const elevated::RemoveDriver& task) {
        return delete_driver_package(run.ctx, task.published_name, task.force);
      });
}

}  // namespace corvantix::drivers
