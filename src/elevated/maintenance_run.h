#pragma once
// A maintenance task run inside the elevated worker: the task's command line runs through
// cmd without a window, everything it prints is collected, and a cancel flag file stops
// it (its whole process tree is killed). The output comes back in one piece as the
// message of the task's result:
//   each standard-output line and "\n", each standard-error line as "[stderr] <line>\n",
//   "[stderr] Aborted by user.\n" when cancelled, then "[exit] code=<n>\n".
// ok is true only for exit code 0 without a cancel.
//
// The catalogue belongs to health; this run needs only each task's id and command line.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "elevated/task_files.h"
#include "elevated/task_handlers.h"
#include "platform/context.h"

namespace corvantix::elevated {

struct MaintenanceCommand {
  std::string id;       // matched exactly
  std::string command;  // a command line for "cmd /c"
};
using MaintenanceCatalogue = std::function<std::vector<MaintenanceCommand>()>;

// "corvantix-maint-cancel-" + the id with every character but ASCII letters, digits and
// "-" turned into "_" + ".flag", in `folder`. The maintenance cancel writes it in the
// temporary folder of the process that started the worker; the worker looks in the task
// file's folder, which is that folder even when the prompt was answered with another
// account's credentials (whose own temporary folder differs).
std::string maintenance_cancel_flag_path(std::string_view folder, std::string_view id);
// The same in the process's temporary folder; empty when that folder is unknown.
std::string maintenance_cancel_flag_path(const platform::Context& ctx, std::string_view id);

// How often the cancel flag is looked for.
inline constexpr int kCancelFlagPollMs = 200;

// Runs the catalogue task `id` (already checked: 1 to 64 bytes of ASCII letters, digits,
// "-" and "_") and looks for its cancel flag in `flag_folder`. `pause` waits between two
// looks (kCancelFlagPollMs when empty).
ElevatedResult run_maintenance_task_elevated(const platform::Context& ctx,
                                             const MaintenanceCatalogue& catalogue,
                                             std::string_view flag_folder, std::string_view id,
                                             const std::function<void()>& pause = {});

// Registers the run for "runMaintenanceTask" tasks over `catalogue`; the flag is looked
// for in the task file's folder.
void register_maintenance_run(TaskHandlers& handlers, MaintenanceCatalogue catalogue);

}  // namespace corvantix::elevated
