#pragma once
// The elevated client: runs a batch of privileged tasks in a second instance of the own
// executable started with administrator rights (one UAC prompt per call) and reads back
// one result per task.
//
// Calling rule for every caller: ask is_process_elevated(); when the process is elevated
// do the work in this process, otherwise build the tasks and call run_elevated_tasks,
// which blocks through the prompt and the whole worker run (call it from background
// work). An error reaches the user as format_elevated_run_error's text.
//
// The worker gets three arguments: "--elevated-worker", the task file's path and the
// SHA-256 of the bytes written to it. The digest stands inside the command line the user
// consents to, so a task file swapped by another process during the prompt is refused.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "elevated/run_error.h"
#include "elevated/task_files.h"
#include "platform/context.h"
#include "platform/elevation.h"
#include "platform/shell_identity.h"

namespace corvantix::elevated {

struct ElevatedClientPorts {
  const platform::Context& ctx;             // task file, temporary folder, random, digest
  const platform::Elevation& elevation;     // the elevated launch
  const platform::ShellIdentity& identity;  // the own executable
};

// The whole call: task file written, worker launched, result file read, both files
// deleted on every way out. Results come back as the worker wrote them (their count is
// not compared with the tasks').
ElevatedRunResult run_elevated_tasks(const ElevatedClientPorts& ports,
                                     std::vector<ElevatedTask> tasks);
// The same over the process's own ports.
ElevatedRunResult run_elevated_tasks(std::vector<ElevatedTask> tasks);

// How callers that take a runner receive run_elevated_tasks (tests hand in a fake).
using ElevatedTaskRunner = std::function<ElevatedRunResult(std::vector<ElevatedTask>)>;
ElevatedTaskRunner system_elevated_task_runner();

// The result of a worker run that answered none.
inline constexpr std::string_view kEmptyElevatedResult = "Empty elevated result";

// One task through the worker: its result ({false, "Empty elevated result"} when the run
// answered none), or the failed run as format_elevated_run_error's text.
Result<ElevatedResult> run_one_elevated_task(const ElevatedTaskRunner& run, ElevatedTask task);

// The steps, for launchers of their own (the maintenance runner writes a one-task file
// and streams the launcher's lines).
struct WrittenTaskFile {
  std::string path;
  std::string digest;  // lower-case hex SHA-256 of the bytes written
};
// Deletes the task file and its result file when it goes, ignoring failures.
class TaskFilesCleanup {
 public:
  TaskFilesCleanup(const platform::Context& ctx, std::string task_path)
      : ctx_(ctx), task_path_(std::move(task_path)) {}
  ~TaskFilesCleanup();
  TaskFilesCleanup(const TaskFilesCleanup&) = delete;
  TaskFilesCleanup& operator=(const TaskFilesCleanup&) = delete;

 private:
  const platform::Context& ctx_;
  std::string task_path_;
};
// Writes `bytes` to `path` (created or truncated). The error is the system's text.
Result<WrittenTaskFile> write_task_file(const platform::Context& ctx, const std::string& path,
                                        std::string_view bytes);
// Starts the worker for `file` through the elevation port and waits for it; every line
// the launcher prints also goes to `on_line` when one is given. None when the worker
// ended with 0.
std::optional<ElevatedRunError> launch_elevated_worker(const ElevatedClientPorts& ports,
                                                       const WrittenTaskFile& file,
                                                       const platform::LineHandler& on_line = {});
// Reads the result file of `task_path`: NoResult, Parse, or the version mismatch.
ElevatedRunResult read_elevated_results(const platform::Context& ctx, const std::string& task_path);

}  // namespace corvantix::elevated
