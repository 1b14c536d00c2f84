/*
 * Runs one catalogue command through cmd and collects what it prints, while a second thread polls
 * for a flag file that asks for a stop. The calling thread looks up the id, clears an old flag,
 * starts the child and blocks in wait(); the watcher kills the process tree if the flag appears.
 * They share two atomics: the caller sets done, the watcher sets cancelled. The watcher is joined
 * before the message is put together, so cancelled has its final value by then.
 */
#include "elevated/maintenance_run.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/text.h"
#include "core/winpath.h"

namespace corvantix::elevated {

namespace {

// One pipe's lines, appended by its reader thread. A line that is not valid UTF-8 ends
// the capture; the pipe is still drained so the child never blocks on it.
class CapturedText {
 public:
  // Once stopped_ is set, later lines are dropped even if they are valid, so the kept text is an
  // unbroken run from the start of the output.
  void line(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    if (!is_valid_utf8(text)) {
      stopped_ = true;
      return;
    }
    lines_.push_back(text);
  }
  // Moves the lines out instead of copying them, so it is meant to be called once, when the run is
  // over.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::move(lines_);
  }

 private:
  std::mutex mutex_;
  bool stopped_ = false;
  std::vector<std::string> lines_;
};

// Looks for the flag before the first pause, then alternates pause and look. The check of done
// after each pause ends the thread, so a flag that appears during the last pause of a finished run
// does not count as a cancel.
void watch_maintenance_cancel_flag(const platform::Context& ctx, const std::string& flag,
                                   platform::ChildProcess& child, const std::atomic<bool>& done,
                                   std::atomic<bool>& cancelled,
                                   const std::function<void()>& pause) {
  if (done.load()) return;
  for (;;) {
    if (ctx.fs->exists(flag)) {
      // Stored before the kill, so the cancel is already on record when the caller's wait()
      // returns because of it.
      cancelled.store(true);
      child.kill_tree();
      (void)ctx.fs->remove_file(flag);
      return;
    }
    pause();
    if (done.load()) return;
  }
}

}  // namespace

std::string maintenance_cancel_flag_path(std::string_view folder, std::string_view id) {
  std::string name = "corvantix-maint-cancel-";
  for (char32_t c : chars_to_vec(id)) {
    const bool kept = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') ||
                      (c >= U'0' && c <= U'9') || c == U'-';
    // An id made of ASCII letters, digits, "-" and "_" passes unchanged, as "_" maps to itself:
    // "disk_scan-2" gives "corvantix-maint-cancel-disk_scan-2.flag".
    name.push_back(kept ? static_cast<char>(c) : '_');
  }
  return winpath::join(folder, name + ".flag");
}

std::string maintenance_cancel_flag_path(const platform::Context& ctx, std::string_view id) {
  auto temp = ctx.folders->path(platform::KnownFolder::Temp);
  if (!temp) return {};
  return maintenance_cancel_flag_path(*temp, id);
}

ElevatedResult run_maintenance_task_elevated(const platform::Context& ctx,
                                             const MaintenanceCatalogue& catalogue,
                                             std::string_view flag_folder, std::string_view id,
                                             const std::function<void()>& pause) {
  std::string command;
  // Kept apart from the command text, so that an entry with an empty command still counts as
  // known.
  bool found = false;
  for (MaintenanceCommand& task : catalogue ? catalogue() : std::vector<MaintenanceCommand>{}) {
    if (task.id == id) {
      // The list is a temporary of this loop, so its text can be moved out. With a repeated id the
      // first entry wins.
      command = std::move(task.command);
      found = true;
      break;
    }
  }
  if (!found) return {false, "[stderr] Unknown maintenance task id '" + std::string(id) + "'"};

  const std::string flag = maintenance_cancel_flag_path(flag_folder, id);
  (void)ctx.fs->remove_file(flag);  // one left from an earlier run cancels nothing

  // The catalogue's commands carry quotes of their own ("cmd /c \"a && b\""), which the
  // usual argument quoting would escape: the command line goes to cmd as it is.
  platform::ProcessSpec spec;
  spec.program = ctx.processes->system_program("cmd.exe");
  spec.raw_args = "/c " + command;
  spec.working_dir = ctx.env->get("SystemRoot").value_or("C:\\Windows");
  CapturedText out, err;
  auto child = ctx.processes->start(
      spec, [&out](const std::string& line) { out.line(line); },
      [&err](const std::string& line) { err.line(line); });
  if (!child) return {false, "[stderr] Failed to spawn task: " + child.error()};

  std::atomic<bool> done{false};
  std::atomic<bool> cancelled{false};
  const std::function<void()> wait_a_poll = pause ? pause : [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(kCancelFlagPollMs));
  };
  std::thread watcher;
  try {
    // The thread borrows the child, the flag path, the atomics and the pause function by
    // reference, so it must be joined before this function returns.
    watcher = std::thread(
        [&] { watch_maintenance_cancel_flag(ctx, flag, **child, done, cancelled, wait_a_poll); });
  } catch (const std::system_error& e) {
    (*child)->kill_tree();
    (*child)->wait();
    return {false, std::string("[stderr] Failed to watch for a cancel: ") + e.what()};
  }
  const int code = (*child)->wait();
  done.store(true);
  // This can take up to one more pause, 200 ms by default, because the watcher sees done only
  // after it wakes.
  watcher.join();
  (void)ctx.fs->remove_file(flag);

  std::string message;
  for (const std::string& line : out.take()) message += line + "\n";
  for (const std::string& line : err.take()) message += "[stderr] " + line + "\n";
  if (cancelled.load()) message += "[stderr] Aborted by user.\n";
  message += "[exit] code=" + std::to_string(code) + "\n";
  // The cancel is tested as well as the code, since a command may have ended with 0 just as the
  // flag was seen.
  return {code == 0 && !cancelled.load(), std::move(message)};
}

void register_maintenance_run(TaskHandlers& handlers, MaintenanceCatalogue catalogue) {
  handlers.on<RunMaintenanceTask>([catalogue = std::move(catalogue)](const TaskRunContext& run,
                                                                     const RunMaintenanceTask& t) {
    return run_maintenance_task_elevated(run.ctx, catalogue, winpath::parent(run.task_file), t.id);
  });
}

}  // namespace corvantix::elevated
