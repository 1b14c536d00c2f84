/*
 * Keeps each pipeline's past run reports in a JSON file of its own. An append reads the whole
 * array, puts the new report in front, trims the tail and writes the array back; the last-run and
 * listing calls rely on that newest-first order. Append and clear take the in-process lock and
 * then the file's cross-process lock, while those two reading calls take only the first.
 */
#include "pipelines/run_history.h"

#include <map>
#include <memory>

#include "common/atomic_json.h"
#include "common/data_dir.h"
#include "core/winpath.h"

namespace corvantix::pipelines {

namespace {

// Dots, slashes, backslashes and colons fail the test, so an id such as "..\x" becomes "x" and
// cannot lead out of the folder.
bool kept_in_file_name(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

std::string history_text(const std::vector<PipelineRunReport>& reports) {
  return wire::encode_pretty(reports);
}

}  // namespace

std::string pipeline_runs_dir(const platform::Context& ctx) {
  return winpath::join(data_dir_or_fallback(ctx), "pipeline-runs");
}

std::string pipeline_runs_file(const std::string& dir, std::string_view pipeline_id) {
  std::string name;
  for (char c : pipeline_id) {
    if (kept_in_file_name(c)) name.push_back(c);
  }
  return winpath::join(dir, name + ".json");
}

std::mutex& history_file_lock(const std::string& pipeline_id) {
  static std::mutex table_lock;
  // Node-based: a lock handed out stays where it is while others are added.
  static std::map<std::string, std::mutex> table;
  // Guards only the lookup; the caller locks the returned mutex later, so slow file work on one
  // pipeline does not hold up another.
  std::lock_guard guard(table_lock);
  return table[pipeline_id];
}

// Takes no lock itself: the callers here hold the pipeline's lock around it. The empty result for
// a missing file lets a first append start a fresh array.
std::vector<PipelineRunReport> read_pipeline_runs(const platform::Context& ctx,
                                                  const std::string& path) {
  auto text = ctx.fs->read_file(path);
  if (!text) return {};
  auto reports = wire::decode_text<std::vector<PipelineRunReport>>(*text);
  if (!reports) return {};
  return std::move(*reports);
}

Status append_pipeline_run(const platform::Context& ctx, const platform::ProcessLocks& locks,
                           const PipelineRunReport& report) {
  const std::string dir = pipeline_runs_dir(ctx);
  // The folder comes before the lock, because the lock file needs it to exist.
  if (!ctx.fs->exists(dir)) {
    if (Status made = ctx.fs->create_directories(dir); !made) {
      return make_error("create " + dir + ": " + made.error());
    }
  }
  const std::string path = pipeline_runs_file(dir, report.pipeline_id);
  // The clear takes the two locks in this same order, so neither can hold one lock while waiting
  // for the other's.
  std::lock_guard in_process(history_file_lock(report.pipeline_id));
  auto across_processes = locks.acquire(path);
  if (!across_processes) return make_error("lock " + path + ": " + across_processes.error());

  // Read only once both locks are held, or a report added in between would be overwritten.
  std::vector<PipelineRunReport> reports = read_pipeline_runs(ctx, path);
  reports.insert(reports.begin(), report);
  // With 50 stored, the insert makes 51 and the oldest, at the back, goes. Without the size check,
  // resize would pad a short history with blank reports.
  if (reports.size() > kRunHistoryCapacity) reports.resize(kRunHistoryCapacity);
  return write_json_atomic(ctx, path, history_text(reports));
}

Status append_pipeline_run(const platform::Context& ctx, const PipelineRunReport& report) {
  return append_pipeline_run(ctx, *platform::make_process_locks(ctx), report);
}

std::optional<PipelineRunReport> last_pipeline_run(const platform::Context& ctx,
                                                   const std::string& pipeline_id) {
  const std::string path = pipeline_runs_file(pipeline_runs_dir(ctx), pipeline_id);
  std::lock_guard in_process(history_file_lock(pipeline_id));
  std::vector<PipelineRunReport> reports = read_pipeline_runs(ctx, path);
  if (reports.empty()) return std::nullopt;
  return std::move(reports.front());
}

std::vector<PipelineRunReport> list_pipeline_runs(const platform::Context& ctx,
                                                  const std::string& pipeline_id,
                                                  std::optional<std::uint64_t> limit) {
  const std::string path = pipeline_runs_file(pipeline_runs_dir(ctx), pipeline_id);
  std::lock_guard in_process(history_file_lock(pipeline_id));
  std::vector<PipelineRunReport> reports = read_pipeline_runs(ctx, path);
  // Comparing first keeps the cast value below the vector's size, so it fits. A limit of 0 gives
  // an empty list; one of 80 leaves 50 reports as they are.
  if (limit && reports.size() > *limit) reports.resize(static_cast<std::size_t>(*limit));
  return reports;
}

Status clear_pipeline_runs(const platform::Context& ctx, const platform::ProcessLocks& locks,
                           const std::string& pipeline_id) {
  const std::string dir = pipeline_runs_dir(ctx);
  // No folder, no history; and the lock file would have nowhere to go.
  if (!ctx.fs->exists(dir)) return Status::success();
  const std::string path = pipeline_runs_file(dir, pipeline_id);
  std::lock_guard in_process(history_file_lock(pipeline_id));
  // An append of another process in the middle of its read-modify-write would
  // otherwise write the cleared runs back.
  auto across_processes = locks.acquire(path);
  if (!across_processes) return make_error("lock " + path + ": " + across_processes.error());
  if (!ctx.fs->lstat(path)) return Status::success();
  if (Status removed = ctx.fs->remove_file(path); !removed) {
    return make_error("remove " + path + ": " + removed.error());
  }
  return Status::success();
}

Status clear_pipeline_runs(const platform::Context& ctx, const std::string& pipeline_id) {
  return clear_pipeline_runs(ctx, *platform::make_process_locks(ctx), pipeline_id);
}

Status export_pipeline_run_report(const platform::Context& ctx, const PipelineRunReport& report,
                                  const std::string& target_path) {
  // Takes no history lock: the report comes from the caller, and the target is written directly,
  // replacing what was there.
  if (Status written = ctx.fs->write_file(target_path, write_pipeline_run_report_pretty(report));
      !written) {
    return make_error("Write failed: " + written.error());
  }
  return Status::success();
}

}  // namespace corvantix::pipelines
