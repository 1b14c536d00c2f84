/*
 * Runs a batch of tasks from a file and writes their results beside it. run_elevated_worker goes
 * through its gates in a fixed order: elevation, file name, digest, UTF-8, JSON, protocol version.
 * No task runs until all of them have passed, and each failed gate has an exit code and one
 * diagnostic line. A task that is refused or fails only marks its own result, and the loop
 * continues.
 */
#include "elevated/worker.h"

#include "core/text.h"
#include "core/winpath.h"
#include "elevated/task_validation.h"
#include "platform/hashing.h"

namespace corvantix::elevated {

namespace {

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

WorkerExit fail(int code, std::string line) { return {code, "elevated-worker: " + line}; }

}  // namespace

bool is_task_file_name(std::string_view name) {
  if (!name.starts_with(kTaskFilePrefix) || !name.ends_with(kTaskFileSuffix)) return false;
  std::string_view uuid = name.substr(kTaskFilePrefix.size());
  uuid.remove_suffix(kTaskFileSuffix.size());
  if (uuid.size() != 36) return false;
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    // The dashes of the 8-4-4-4-12 grouping; the other 32 positions must be lower-case hex, so an
    // upper-case UUID is refused.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? uuid[i] != '-' : !is_lower_hex(uuid[i])) return false;
  }
  return true;
}

ElevatedResult run_one_task(const TaskRunContext& run, const TaskHandlers& handlers,
                            const ElevatedTask& task) {
  // Validation sees the task as it was sent, and the handler gets the trimmed copy. Handlers
  // therefore rely on being reached through this function.
  if (auto refusal = validate_elevated_task(task)) return {false, *refusal};
  return handlers.run(run, prepared_for_run(task));
}

WorkerExit run_elevated_worker(const platform::Context& ctx, bool elevated,
                               const TaskHandlers& handlers, std::string_view task_path,
                               std::optional<std::string_view> digest) {
  if (!elevated) return fail(kWorkerNotElevated, "not elevated, refusing to run");

  const std::string path(task_path);
  const std::string name = winpath::file_name(path);
  if (!is_task_file_name(name)) {
    return fail(kWorkerCannotRead, "cannot read tasks: not a task file name: " + name);
  }
  auto bytes = ctx.fs->read_file_no_follow(path);
  if (!bytes) return fail(kWorkerCannotRead, "cannot read tasks: " + bytes.error());
  // A missing digest is refused like a wrong one. The hash covers the bytes already in memory, and
  // the same buffer is parsed below, so a later change to the file on disk has no effect.
  if (!digest ||
      ascii_lower(*digest) != platform::to_hex(platform::sha256_of(*ctx.hashing, *bytes))) {
    return fail(kWorkerCannotRead, "cannot read tasks: the task file does not match its digest");
  }
  if (!is_valid_utf8(*bytes)) {
    return fail(kWorkerCannotRead, "cannot read tasks: stream did not contain valid UTF-8");
  }

  auto request = deserialize_elevated_request(*bytes);
  if (!request) return fail(kWorkerInvalidJson, "invalid tasks JSON: " + request.error());
  // Checked before the first task, so a request of another version has no partial effect.
  if (request->version != ELEVATED_PROTOCOL_VERSION) {
    return fail(kWorkerVersionMismatch, "protocol version mismatch (got " +
                                            std::to_string(request->version) + ", want " +
                                            std::to_string(ELEVATED_PROTOCOL_VERSION) + ")");
  }

  ElevatedResponse response;
  const TaskRunContext run{ctx, path};
  for (const ElevatedTask& task : request->tasks) {
    // Results carry no task id here; their position ties them to the tasks, so exactly one is
    // added per task.
    response.results.push_back(run_one_task(run, handlers, task));
  }

  const std::string text = serialize_elevated_response(response);
  const std::string temp = elevated_temp_result_path(path);
  // By now the tasks have run, so exit code 7 does not mean that nothing was changed.
  if (Status created = ctx.fs->create_new_file(temp, text); !created) {
    return fail(kWorkerCannotWrite, "cannot write result: " + created.error());
  }
  // The result path receives the text only through this rename, after the temporary file was
  // written.
  if (Status moved = ctx.fs->rename(temp, elevated_result_path(path)); !moved) {
    return fail(kWorkerCannotWrite, "cannot write result: " + moved.error());
  }
  return {0, {}};
}

}  // namespace corvantix::elevated
