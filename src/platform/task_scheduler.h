#pragma once
// Task Scheduler port: the Windows Task Scheduler reached through its command-line
// tool, and the program that a scheduled task starts.
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/process.h"
#include "platform/shell_identity.h"

namespace corvantix::platform {

struct Context;

class TaskScheduler {
 public:
  virtual ~TaskScheduler() = default;
  // Full Windows path of the running executable, which scheduled tasks start.
  virtual Result<std::string> task_program() const = 0;
  // Runs "schtasks.exe" with `args` (one vector, each quoted by the Windows rules), waits
  // for it and returns its exit code and both outputs; an error only when it cannot be
  // started.
  virtual Result<ProcessOutput> run_schtasks(const std::vector<std::string>& args) const = 0;
};

// The system's schtasks.exe by its full path in the system folder, started through the
// context's process port without a window, in the folder named by "SystemRoot"
// ("C:\Windows" when that is not set). On Linux that is the stand-in drive's
// System32, which holds no schtasks.exe, so every call fails to start; tests put a
// program there. The ports must outlive the result.
std::unique_ptr<TaskScheduler> make_task_scheduler(const Context& ctx,
                                                   const ShellIdentity& identity);

// The same over the process's own shell identity.
std::unique_ptr<TaskScheduler> make_system_task_scheduler(const Context& ctx);

}  // namespace corvantix::platform
