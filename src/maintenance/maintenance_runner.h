#pragma once
// Runs one catalogue task for the Maintenance screen and lets the user stop it.
//
// The run's first event is the info line "$ " + the task's command. A task that needs no
// administrator rights, or a program that already has them, runs in this process as
// "<System32>\cmd.exe /c <command>" (the command line handed over as written, so the
// catalogue's own quotes reach cmd unchanged), each output line streamed as it comes;
// otherwise the run goes through the elevated worker (elevated_maintenance.h), whose
// output is replayed once it has ended. Both end with "maint://done" and the same
// ToolRunResult. A cancel kills an in-process child's tree, or writes the cancel flag
// file that the worker watches.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "maintenance/maintenance_events.h"
#include "maintenance/maintenance_task.h"
#include "maintenance/tool_cancel_table.h"
#include "maintenance/tool_run_result.h"
#include "platform/context.h"
#include "platform/elevation.h"
#include "platform/shell_identity.h"

namespace corvantix::maintenance {

struct MaintenancePorts {
  const platform::Context& ctx;  // processes, files, temporary folder, environment
  const platform::Elevation& elevation;
  const platform::ShellIdentity& identity;  // the own executable, started as the worker
  std::function<bool()> is_elevated;
  std::function<std::vector<MaintenanceTask>()> catalogue;
  MaintenanceCancelTable& table;
  EventEmitter emit;
};

// The process's ports: is_process_elevated, maintenance_task_catalog, the process's
// cancel table, over `ctx` (which must outlive it).
class SystemMaintenance {
 public:
  SystemMaintenance(const platform::Context& ctx, EventEmitter emit);
  const MaintenancePorts& ports() const { return ports_; }

 private:
  std::unique_ptr<platform::Elevation> elevation_;
  std::unique_ptr<platform::ShellIdentity> identity_;
  MaintenancePorts ports_;
};

// The whole run: the result (also sent as "maint://done"), or the error text of a run
// that never got a result: "unknown task: <id>" (nothing emitted), or the system's text
// when cmd cannot be started (after the "$ " line).
Result<ToolRunResult> run_maintenance_task_process(const MaintenancePorts& ports,
                                                   const std::string& id);

// True when a run of `id` is registered and the cancel was handed on: the flag file
// written (a write failure ignored) for a run through the worker, the tree killed for
// an in-process one. False when no run of `id` is registered.
bool cancel_maintenance_process(const platform::Context& ctx, MaintenanceCancelTable& table,
                                std::string_view id);

// The "maintenance" audit line of one run: ok and no error for a result with ok, error
// "exit code <n>" for another result, the text itself for an error text.
void audit_maintenance_outcome(const platform::Context& ctx, std::string_view id,
                               const Result<ToolRunResult>& outcome);

}  // namespace corvantix::maintenance
