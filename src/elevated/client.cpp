/*
 * Passes a batch of tasks to an elevated worker and takes its answers back through two files.
 * run_elevated_tasks serialises the request, writes it to the task path, launches the worker with
 * that path and the digest, and reads the result file only after the launch succeeded. A failed
 * step ends the run with an ElevatedRunError, and the cleanup object has to outlive the read
 * because it deletes both files.
 */
#include "elevated/client.h"

#include "core/text.h"
#include "elevated/launch_script.h"
#include "platform/hashing.h"

namespace corvantix::elevated {

TaskFilesCleanup::~TaskFilesCleanup() {
  (void)ctx_.fs->remove_file(task_path_);
  (void)ctx_.fs->remove_file(elevated_result_path(task_path_));
}

Result<WrittenTaskFile> write_task_file(const platform::Context& ctx, const std::string& path,
                                        std::string_view bytes) {
  if (Status written = ctx.fs->write_file(path, bytes); !written) {
    return make_error(written.error());
  }
  // Hashes the bytes in memory rather than reading the file back, so the digest stands for what
  // was meant to be written.
  return WrittenTaskFile{path, platform::to_hex(platform::sha256_of(*ctx.hashing, bytes))};
}

std::optional<ElevatedRunError> launch_elevated_worker(const ElevatedClientPorts& ports,
                                                       const WrittenTaskFile& file,
                                                       const platform::LineHandler& on_line) {
  auto executable = ports.identity.current_executable();
  if (!executable) return ElevatedRunError::io(executable.error());
  platform::ElevatedLaunch launch;
  launch.executable = *executable;
  launch.args = {"--elevated-worker", file.path, file.digest};
  launch.windows_script = compose_launch_script(*executable, file.path, file.digest);
  LaunchTranscript transcript;
  // The handler holds the transcript by reference and records each line before passing it on; the
  // decision is taken only once a successful launch has returned.
  Status launched = ports.elevation.launch(launch, [&](const std::string& line) {
    transcript.add_line(line);
    if (on_line) on_line(line);
  });
  if (!launched) return ElevatedRunError::launch_failed(launched.error());
  return transcript.decision();
}

ElevatedRunResult read_elevated_results(const platform::Context& ctx,
                                        const std::string& task_path) {
  ElevatedRunResult out;
  auto text = ctx.fs->read_file(elevated_result_path(task_path));
  // A missing or unreadable file and invalid UTF-8 both count as no result; valid text that cannot
  // be deserialised is a parse error.
  if (!text || !is_valid_utf8(*text)) {
    out.error = ElevatedRunError::no_result();
    return out;
  }
  auto response = deserialize_elevated_response(*text);
  if (!response) {
    out.error = ElevatedRunError::parse(response.error());
    return out;
  }
  if (response->version != ELEVATED_PROTOCOL_VERSION) {
    out.error = ElevatedRunError::parse("protocol version mismatch (got " +
                                        std::to_string(response->version) + ", want " +
                                        std::to_string(ELEVATED_PROTOCOL_VERSION) + ")");
    return out;
  }
  out.results = std::move(response->results);
  return out;
}

ElevatedRunResult run_elevated_tasks(const ElevatedClientPorts& ports,
                                     std::vector<ElevatedTask> tasks) {
  ElevatedRunResult out;
  const std::string bytes =
      serialize_elevated_request(ElevatedRequest{ELEVATED_PROTOCOL_VERSION, std::move(tasks)});
  auto path = new_elevated_task_path(ports.ctx);
  if (!path) {
    out.error = ElevatedRunError::io(path.error());
    return out;
  }
  // Stands before the write so that a partly written file is deleted too, and goes only after the
  // final return has read the results.
  TaskFilesCleanup cleanup(ports.ctx, *path);
  auto written = write_task_file(ports.ctx, *path, bytes);
  if (!written) {
    out.error = ElevatedRunError::io(written.error());
    return out;
  }
  if (auto failed = launch_elevated_worker(ports, *written)) {
    out.error = std::move(failed);
    return out;
  }
  return read_elevated_results(ports.ctx, *path);
}

ElevatedRunResult run_elevated_tasks(std::vector<ElevatedTask> tasks) {
  const platform::Context& ctx = platform::system_context();
  auto elevation = platform::make_elevation(ctx);
  auto identity = platform::make_system_shell_identity();
  // The ports hold only references, so the locals above must live until this blocking call
  // returns.
  return run_elevated_tasks(ElevatedClientPorts{ctx, *elevation, *identity}, std::move(tasks));
}

ElevatedTaskRunner system_elevated_task_runner() {
  return [](std::vector<ElevatedTask> tasks) { return run_elevated_tasks(std::move(tasks)); };
}

Result<ElevatedResult> run_one_elevated_task(const ElevatedTaskRunner& run, ElevatedTask task) {
  std::vector<ElevatedTask> tasks;
  tasks.push_back(std::move(task));
  ElevatedRunResult ran = run(std::move(tasks));
  if (!ran.ok()) return make_error(format_elevated_run_error(*ran.error));
  if (ran.results.empty()) return ElevatedResult{false, std::string(kEmptyElevatedResult)};
  // With several results the last one is returned.
  return std::move(ran.results.back());
}

}  // namespace corvantix::elevated
