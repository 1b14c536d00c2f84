#pragma once
// A maintenance task that needs administrator rights, run by a program that lacks them:
// a one-task file of kind "runMaintenanceTask" for the elevated worker, one UAC prompt
// through the elevated-launch port, and, once the worker has ended, its captured output
// replayed as "maint://line" events:
//   "[stderr] <text>" -> stream "stderr", <text>
//   "[exit] <text>"   -> stream "info", <text>
//   any other line    -> stream "stdout", the whole line
// The result is exitCode 0 / ok for a worker result with ok, else exitCode 1 (the command's
// own code is shown in the replayed exit line, not read); every failure to get a result
// is exitCode -1 with the line "[Corvantix] Elevation failed: <why>". A cancel during the
// run writes the flag file the worker watches (cancel_maintenance_process).
#include "maintenance/maintenance_runner.h"

namespace corvantix::maintenance {

// Emits everything from the UAC request line to "maint://done"; never an error text.
// The task file and its result file are gone when it returns.
ToolRunResult run_through_worker(const MaintenancePorts& ports, const MaintenanceTask& task);

}  // namespace corvantix::maintenance
