/*
 * Collects the health snapshot, with or without progress events, and runs single health actions.
 * Both snapshot commands share one helper and differ in a flag that decides whether a listener is
 * attached. The helper joins its job before it serializes the result, so metric events are emitted
 * while the collection runs and the full snapshot follows as the reply.
 */
#include "commands/health_commands.h"

#include <string>
#include <utility>

#include "health/health_action.h"
#include "health/health_snapshot.h"
#include "runtime/runtime.h"

namespace corvantix::commands {

namespace {

std::string snapshot_body(CommandEnv& env, bool with_events) {
  const platform::Context& ctx = env.ctx;
  const runtime::EventSink events = env.events;
  auto job = env.runtime.spawn_blocking([&ctx, events, with_events] {
    // Stays an empty function when no events are wanted, and is passed on to the collector in that
    // state.
    health::MetricListener listener;
    if (with_events) {
      // The listener holds its own copy of the event sink and does not depend on the enclosing
      // lambda's captures.
      listener = [events](const health::HealthMetric& metric) {
        events.emit("health://metric", health::serialize_health_metric(metric));
      };
    }
    return health::collect_health_snapshot(
        ctx, health::health_probe_calls(health::system_probe_script_runner(ctx)), listener);
  });
  auto outcome = job.join();
  return health::serialize_health_snapshot(outcome ? std::move(*outcome)
                                                   : health::HealthSnapshot{});
}

Result<std::string> start_health_snapshot_body(CommandEnv& env, const wire::Arguments&) {
  return snapshot_body(env, true);
}

Result<std::string> get_health_snapshot_body(CommandEnv& env, const wire::Arguments&) {
  return snapshot_body(env, false);
}

Result<std::string> run_health_action_body(CommandEnv& env, const wire::Arguments& args) {
  auto kind = wire::arg_text("run_health_action", "kind", args);
  if (!kind) return std::move(kind).take_error();
  auto target = wire::arg_text("run_health_action", "target", args);
  if (!target) return std::move(target).take_error();
  // A value here is the error text; an empty result means success and is answered with JSON
  // `null`.
  if (auto error = health::run_health_action(env.ctx, *kind, *target)) return make_error(*error);
  return std::string("null");
}

}  // namespace

std::vector<CommandSpec> health_commands() {
  return {
      {"start_health_snapshot", Mode::background, start_health_snapshot_body},
      {"get_health_snapshot", Mode::background, get_health_snapshot_body},
      {"run_health_action", Mode::synchronous, run_health_action_body},
  };
}

}  // namespace corvantix::commands
