/*
 * Answers the maintenance rows through bodies that take their ports as a parameter, while a
 * template wrapper builds the system's ports for one call and passes them in. Running and
 * cancelling go to a blocking job that is joined before the body returns, so the job may hold the
 * ports by reference. One constexpr table holds names, modes and bodies, and both the row list and
 * the lookup by name read it, so the two can't drift apart.
 */
#include "commands/maintenance_commands.h"

#include <utility>

#include "maintenance/maintenance_task.h"
#include "runtime/runtime.h"
#include "wire/writer.h"

namespace corvantix::commands {

namespace {

Result<std::string> list_maintenance_tasks_body(CommandEnv&, const wire::Arguments&,
                                                const maintenance::MaintenancePorts& ports) {
  return wire::encode(ports.catalogue());
}

Result<std::string> run_maintenance_task_body(CommandEnv& env, const wire::Arguments& args,
                                              const maintenance::MaintenancePorts& ports) {
  Result<std::string> id = wire::arg_text("run_maintenance_task", "id", args);
  if (!id) return std::move(id).take_error();
  auto job = env.runtime.spawn_blocking(
      [&ports, id = *id] { return maintenance::run_maintenance_task_process(ports, id); });
  // The outer Result tells whether the job itself finished, the inner one whether the task
  // succeeded.
  Result<Result<maintenance::ToolRunResult>> outcome = job.join();
  // A job that failed ran no audited body: its own text, nothing written.
  if (!outcome) return make_error(outcome.error());
  // Comes before the inner check so that a failed task is audited as well as a successful one.
  maintenance::audit_maintenance_outcome(ports.ctx, *id, *outcome);
  if (!*outcome) return make_error(outcome->error());
  return maintenance::tool_run_result_to_json(**outcome);
}

Result<std::string> cancel_maintenance_task_body(CommandEnv& env, const wire::Arguments& args,
                                                 const maintenance::MaintenancePorts& ports) {
  Result<std::string> id = wire::arg_text("cancel_maintenance_task", "id", args);
  if (!id) return std::move(id).take_error();
  auto job = env.runtime.spawn_blocking([&ports, id = *id] {
    return maintenance::cancel_maintenance_process(ports.ctx, ports.table, id);
  });
  Result<bool> outcome = job.join();
  // Both tests are needed: the first is true even for a job that answered false. A failed job also
  // answers "false", so after a readable id this row never returns an error.
  return std::string(outcome && *outcome ? "true" : "false");
}

struct MaintenanceNamedBody {
  std::string_view name;
  Mode mode;
  MaintenanceBody body;
};

constexpr MaintenanceNamedBody kMaintenanceBodies[] = {
    {"list_maintenance_tasks", Mode::synchronous, list_maintenance_tasks_body},
    {"run_maintenance_task", Mode::background, run_maintenance_task_body},
    {"cancel_maintenance_task", Mode::background, cancel_maintenance_task_body},
};

// With the body as a template argument, each instance has the two-parameter form of a row and
// captures nothing.
template <MaintenanceBody B>
Result<std::string> with_system_ports(CommandEnv& env, const wire::Arguments& args) {
  // A named local, so the ports stay alive until B returns.
  const maintenance::SystemMaintenance system(
      env.ctx, [events = env.events](std::string_view name, std::string payload) {
        events.emit(std::string(name), std::move(payload));
      });
  return B(env, args, system.ports());
}

}  // namespace

// The indexes are template arguments and must be constants, so a new table row needs its own entry
// here too.
std::vector<CommandSpec> maintenance_commands() {
  return {
      {kMaintenanceBodies[0].name, kMaintenanceBodies[0].mode,
       with_system_ports<kMaintenanceBodies[0].body>},
      {kMaintenanceBodies[1].name, kMaintenanceBodies[1].mode,
       with_system_ports<kMaintenanceBodies[1].body>},
      {kMaintenanceBodies[2].name, kMaintenanceBodies[2].mode,
       with_system_ports<kMaintenanceBodies[2].body>},
  };
}

MaintenanceBody maintenance_command_body(std::string_view name) {
  for (const MaintenanceNamedBody& row : kMaintenanceBodies) {
    if (row.name == name) return row.body;
  }
  return nullptr;
}

}  // namespace corvantix::commands
