/*
 * Looks a task up by id, announces its command and runs it as a child of this process or through
 * the elevated worker. An in-process run starts the child with one line handler per pipe,
 * registers it in the cancel table, waits for it and then emits the done event. A cancel finds the
 * shared entry in that table, marks it and stops the run, which reads the mark after its wait. The
 * audit function turns the finished outcome into one log line.
 */
#include "maintenance/maintenance_runner.h"

#include "cleanup/audit_log.h"
#include "common/elevation.h"
#include "core/text.h"
#include "elevated/maintenance_run.h"
#include "maintenance/elevated_maintenance.h"

namespace corvantix::maintenance {

namespace {

// Forwards one pipe's lines; the first line that is not UTF-8 ends what is reported of
// that pipe (the port keeps draining it, so the child never blocks on a full pipe).
// Each pipe's handler runs on that pipe's reader thread only.
platform::LineHandler forward_pipe(const MaintenancePorts& ports, const std::string& id,
                                   std::string_view stream) {
  // Shared, so that copies of the handler stop together. `ports` is captured by reference and must
  // outlive the child's reader threads.
  auto stopped = std::make_shared<bool>(false);
  return [&ports, id, stream, stopped](const std::string& line) {
    if (*stopped) return;
    if (!is_valid_utf8(line)) {
      *stopped = true;
      return;
    }
    ports.emit(kMaintLineEvent, maint_line_payload(id, stream, line));
  };
}

Result<ToolRunResult> run_in_process(const MaintenancePorts& ports, const MaintenanceTask& task) {
  platform::ProcessSpec spec;
  spec.program = ports.ctx.processes->system_program("cmd.exe");
  spec.raw_args = "/c " + task.command;
  spec.working_dir = ports.ctx.env->get("SystemRoot").value_or("C:\\Windows");
  auto started = ports.ctx.processes->start(spec, forward_pipe(ports, task.id, kStdoutStream),
                                            forward_pipe(ports, task.id, kStderrStream));
  // A failed start leaves before anything is registered and without a done event.
  if (!started) return std::move(started).take_error();
  std::shared_ptr<platform::ChildProcess> child = std::move(*started);

  auto entry = std::make_shared<ToolProcessEntry>(child, false);
  ToolTableSlot slot(ports.table, task.id, entry);
  // The port's wait also joins both readers, so every line is out before "done".
  const int code = child->wait();
  // Released before the mark is read: a cancel that looks the run up after this finds nothing and
  // answers false, instead of claiming a run whose result is being settled.
  slot.release();

  // `ok` starts false and stays so for a cancelled run, whatever its code: exit code 0 after a
  // cancel gives exitCode 0, ok false, cancelled true.
  ToolRunResult result{task.id, code, false, entry->cancelled.load()};
  if (result.cancelled) {
    ports.emit(kMaintLineEvent, maint_line_payload(task.id, kInfoStream, kAbortLine));
  } else {
    result.ok = code == 0;
  }
  ports.emit(kMaintDoneEvent, tool_run_result_to_json(result));
  return result;
}

}  // namespace

SystemMaintenance::SystemMaintenance(const platform::Context& ctx, EventEmitter emit)
    : elevation_(platform::make_elevation(ctx)),
      identity_(platform::make_system_shell_identity()),
      ports_{ctx,
             *elevation_,
             *identity_,
             [] { return is_process_elevated(); },
             [] { return maintenance_task_catalog(); },
             maintenance_cancel_table(),
             std::move(emit)} {}

Result<ToolRunResult> run_maintenance_task_process(const MaintenancePorts& ports,
                                                   const std::string& id) {
  std::optional<MaintenanceTask> task;
  // The list is a temporary that lives until the loop ends, so the match can be moved out of it.
  for (MaintenanceTask& t : ports.catalogue()) {
    if (t.id == id) {
      task = std::move(t);
      break;
    }
  }
  if (!task) return make_error("unknown task: " + id);
  ports.emit(kMaintLineEvent, maint_line_payload(id, kInfoStream, "$ " + task->command));
  if (task->elevated && !ports.is_elevated()) return run_through_worker(ports, *task);
  return run_in_process(ports, *task);
}

bool cancel_maintenance_process(const platform::Context& ctx, MaintenanceCancelTable& table,
                                std::string_view id) {
  std::shared_ptr<ToolProcessEntry> entry = table.find(id);
  if (!entry) return false;
  // Marked before the kill, because the kill wakes the waiting run, which would otherwise report a
  // plain failure.
  entry->cancelled.store(true);
  if (entry->elevated) {
    const std::string flag = elevated::maintenance_cancel_flag_path(ctx, id);
    if (!flag.empty()) (void)ctx.fs->write_file(flag, "1");
    return true;
  }
  if (entry->child) return entry->child->kill_tree();
  const std::uint32_t pid = entry->pid.load();
  // Reached by an entry without a child object. With pid 0 there is no process to kill yet, and
  // the mark alone counts as handed on.
  return pid == 0 || ctx.processes->kill_tree(pid);
}

void audit_maintenance_outcome(const platform::Context& ctx, std::string_view id,
                               const Result<ToolRunResult>& outcome) {
  if (!outcome) {
    cleanup::audit_log_append(ctx, "maintenance", id, 0, false, outcome.error());
    return;
  }
  if (outcome->ok) {
    cleanup::audit_log_append(ctx, "maintenance", id, 0, true, std::nullopt);
    return;
  }
  // A cancelled run comes here too, since its `ok` is false; a killed child that ended with 1 is
  // logged as "exit code 1".
  const std::string error = "exit code " + std::to_string(outcome->exit_code);
  cleanup::audit_log_append(ctx, "maintenance", id, 0, false, error);
}

}  // namespace corvantix::maintenance
