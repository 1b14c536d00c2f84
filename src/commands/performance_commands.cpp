/*
 * Lists running apps, puts them to sleep or wakes them, and keeps the list of excluded apps.
 * Process work goes through a blocking job with a fresh process list, and sleep and wake share one
 * helper that supplies the ports. Their results, failures included, are audited after the join and
 * returned as data, not as a row error. The excluded list is read and changed directly, without a
 * job.
 */
#include "commands/performance_commands.h"

#include <memory>
#include <string>
#include <utility>

#include "cleanup/audit_log.h"
#include "performance/excluded_apps.h"
#include "performance/running_app_stores.h"
#include "performance/running_apps.h"
#include "performance/sleep_wake.h"
#include "platform/process_list.h"
#include "runtime/runtime.h"

namespace corvantix::commands {

namespace {

using performance::SleepWakeResult;

// Stands in for the result of a job that failed. Its error field is set, so both callers audit it
// as not ok and the page still gets a normal result object.
SleepWakeResult crashed_job() { return SleepWakeResult{0, 0, std::string("blocking task failed")}; }

void audit_sleep_wake(const platform::Context& ctx, std::string_view action,
                      std::string_view app_id, const SleepWakeResult& r, bool ok) {
  // The optional holds a view into r.error, not a copy, so r has to outlive the append.
  std::optional<std::string_view> error;
  if (r.error) error = *r.error;
  cleanup::audit_log_append(ctx, action, app_id, r.suspended, ok, error);
}

Result<std::string> list_running_apps_body(CommandEnv& env, const wire::Arguments&) {
  const platform::Context& ctx = env.ctx;
  auto outcome = env.runtime
                     .spawn_blocking([&ctx] {
                       const std::unique_ptr<platform::ProcessList> list =
                           platform::make_process_list();
                       return performance::collect_running_apps(
                           ctx, *list, performance::own_process_identity());
                     })
                     .join();
  // A failed job answers a default view, not an error.
  return wire::encode(outcome ? std::move(*outcome) : performance::RunningAppsView{});
}

// Work is any callable from SleepPorts to SleepWakeResult. It is copied into the job, so the
// callers' lambdas capture their strings and vectors by value.
template <class Work>
SleepWakeResult run_sleep_wake(CommandEnv& env, Work work) {
  const platform::Context& ctx = env.ctx;
  auto outcome =
      env.runtime
          .spawn_blocking([&ctx, work] {
            // The ports refer to this list, so it must be declared before them and live until work
            // returns.
            const std::unique_ptr<platform::ProcessList> list = platform::make_process_list();
            const performance::SleepPorts ports{ctx, *list, cleanup::system_process_locks(),
                                                performance::own_process_identity()};
            return work(ports);
          })
          .join();
  return outcome ? std::move(*outcome) : crashed_job();
}

Result<std::string> sleep_running_app_body(CommandEnv& env, const wire::Arguments& args) {
  Result<std::string> app_id = wire::arg_text("sleep_running_app", "appId", args);
  if (!app_id) return app_id;
  Result<std::vector<performance::ProcInstance>> instances =
      wire::arg<std::vector<performance::ProcInstance>>("sleep_running_app", "instances", args);
  // The type of instances differs from the return type, so its error has to be taken out; app_id
  // above can be returned as it is.
  if (!instances) return std::move(instances).take_error();
  const std::string id = *app_id;
  const std::vector<performance::ProcInstance> listed = std::move(*instances);
  const SleepWakeResult result =
      run_sleep_wake(env, [id, listed](const performance::SleepPorts& p) {
        return performance::sleep_app_processes(p, id, listed);
      });
  // Sleeping counts as ok only if something was suspended: with no error and suspended 0 the line
  // says not ok, with suspended 1 it says ok.
  audit_sleep_wake(env.ctx, "perf-sleep", id, result, !result.error && result.suspended >= 1);
  return wire::encode(result);
}

Result<std::string> wake_running_app_body(CommandEnv& env, const wire::Arguments& args) {
  Result<std::string> app_id = wire::arg_text("wake_running_app", "appId", args);
  if (!app_id) return app_id;
  const std::string id = *app_id;
  const SleepWakeResult result = run_sleep_wake(env, [id](const performance::SleepPorts& p) {
    return performance::wake_app_processes(p, id);
  });
  // Unlike sleep, a wake without an error is ok whatever its counts are, so waking an app with
  // nothing asleep is not logged as a failure.
  audit_sleep_wake(env.ctx, "perf-wake", id, result, !result.error);
  return wire::encode(result);
}

Result<std::string> list_excluded_apps_body(CommandEnv& env, const wire::Arguments&) {
  return wire::encode(performance::read_excluded_apps(env.ctx));
}

// The two excluded-list rows differ only in the function called and the command name used in
// argument errors, so Change is a template argument. Success answers JSON null.
template <Status (*Change)(const platform::Context&, const platform::ProcessLocks&,
                           std::string_view)>
Result<std::string> change_excluded_body(CommandEnv& env, const wire::Arguments& args,
                                         std::string_view command) {
  Result<std::string> app_id = wire::arg_text(command, "appId", args);
  if (!app_id) return app_id;
  Status changed = Change(env.ctx, cleanup::system_process_locks(), *app_id);
  if (!changed) return make_error(changed.error());
  return wire::encode(nullptr);
}

Result<std::string> add_excluded_app_body(CommandEnv& env, const wire::Arguments& args) {
  return change_excluded_body<performance::add_excluded_app>(env, args, "add_excluded_app");
}

Result<std::string> remove_excluded_app_body(CommandEnv& env, const wire::Arguments& args) {
  return change_excluded_body<performance::remove_excluded_app>(env, args, "remove_excluded_app");
}

}  // namespace

std::vector<CommandSpec> performance_commands() {
  return {
      {"list_running_apps", Mode::background, list_running_apps_body},
      {"sleep_running_app", Mode::background, sleep_running_app_body},
      {"wake_running_app", Mode::background, wake_running_app_body},
      {"list_excluded_apps", Mode::synchronous, list_excluded_apps_body},
      {"add_excluded_app", Mode::synchronous, add_excluded_app_body},
      {"remove_excluded_app", Mode::synchronous, remove_excluded_app_body},
  };
}

}  // namespace corvantix::commands
