#pragma once
// The elevated worker process: started as "<exe> --elevated-worker <task file> <digest>"
// with administrator rights, it runs every task of the file in order, each through its
// owner's handler after the worker's own checks, and writes one result per task next to
// the task file. It writes nothing to standard output; before a non-zero exit it writes
// one "elevated-worker: " line to standard error.
//
// The task file lies in a folder the caller (a process without administrator rights)
// can write, so the worker trusts nothing about it but what it checks: the name must be
// "corvantix-elev-" + UUID + ".json", the file is opened without following a link, must
// be a regular file with one link, is read through that handle and must match the digest
// from the command line. The temporary result file is created new (an existing name or a
// planted link refuses the write), flushed and closed before it is moved over the result.
#include <optional>
#include <string>
#include <string_view>

#include "elevated/task_handlers.h"
#include "platform/context.h"

namespace corvantix::elevated {

// 0 result file written; 2 not elevated; 3 task file unreadable (name, link, digest,
// UTF-8 included); 4 not a valid request; 5 wrong protocol version; 7 result not written.
inline constexpr int kWorkerNotElevated = 2;
inline constexpr int kWorkerCannotRead = 3;
inline constexpr int kWorkerInvalidJson = 4;
inline constexpr int kWorkerVersionMismatch = 5;
inline constexpr int kWorkerCannotSerialize = 6;
inline constexpr int kWorkerCannotWrite = 7;

struct WorkerExit {
  int code = 0;
  std::string diagnostic;  // the standard-error line without its line end; empty for 0
};

// The whole run. `elevated` is this process's elevation answer.
WorkerExit run_elevated_worker(const platform::Context& ctx, bool elevated,
                               const TaskHandlers& handlers, std::string_view task_path,
                               std::optional<std::string_view> digest);

// Validates, then runs one task through `handlers`.
ElevatedResult run_one_task(const TaskRunContext& run, const TaskHandlers& handlers,
                            const ElevatedTask& task);

// Whether `name` is a task file name as the client makes them.
bool is_task_file_name(std::string_view name);

}  // namespace corvantix::elevated
