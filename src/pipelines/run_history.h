#pragma once
// The run history of each pipeline: "pipeline-runs\<id>.json" in the data folder, one
// indented JSON array of run reports, newest first, at most 50, rewritten whole through
// a ".json.tmp" sibling and a rename.
//
// Every reader and writer but the export holds the pipeline's `history_file_lock` for
// the whole read or read-modify-write. A scheduled run is another process appending to
// the same file, so the append and the clear also hold the file's cross-process lock:
// with the in-process lock alone a headless run and a window run of one pipeline could
// each rewrite the file from what they read, and one of the two reports would be lost,
// or a clear in the middle of an append would see the cleared runs written back.
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "pipelines/run_report.h"
#include "platform/context.h"
#include "platform/process_lock.h"

namespace corvantix::pipelines {

inline constexpr std::size_t kRunHistoryCapacity = 50;

// The data folder (".\Corvantix" when it cannot be resolved) joined with
// "pipeline-runs"; nothing is created.
std::string pipeline_runs_dir(const platform::Context& ctx);
// The folder joined with the id, every character other than an ASCII letter, digit,
// "-" or "_" dropped, and ".json".
std::string pipeline_runs_file(const std::string& dir, std::string_view pipeline_id);

// The lock of one pipeline id (exactly as given), made on first use and kept.
std::mutex& history_file_lock(const std::string& pipeline_id);

// The reports of the file in file order. Never fails: a missing or unreadable file, or
// one that is not exactly one JSON array of valid reports, gives none.
std::vector<PipelineRunReport> read_pipeline_runs(const platform::Context& ctx,
                                                  const std::string& path);

// Puts the report first and keeps the newest 50. Errors: "create <folder>: <text>",
// "lock <path>: <text>", and those of write_json_atomic ("open tmp: ", the system's
// text, "rename: ").
Status append_pipeline_run(const platform::Context& ctx, const platform::ProcessLocks& locks,
                           const PipelineRunReport& report);
// The same with the cross-process locks of the files `ctx` sees.
Status append_pipeline_run(const platform::Context& ctx, const PipelineRunReport& report);

// The newest report, or none.
std::optional<PipelineRunReport> last_pipeline_run(const platform::Context& ctx,
                                                   const std::string& pipeline_id);
// The newest `limit` reports (all without a limit), newest first.
std::vector<PipelineRunReport> list_pipeline_runs(const platform::Context& ctx,
                                                  const std::string& pipeline_id,
                                                  std::optional<std::uint64_t> limit);
// Deletes the pipeline's history file when it exists, holding the locks an append holds
// ("lock <path>: <text>", "remove <path>: <text>").
Status clear_pipeline_runs(const platform::Context& ctx, const platform::ProcessLocks& locks,
                           const std::string& pipeline_id);
// The same with the cross-process locks of the files `ctx` sees.
Status clear_pipeline_runs(const platform::Context& ctx, const std::string& pipeline_id);
// Writes the report's indented form to `target_path` ("Write failed: <text>").
Status export_pipeline_run_report(const platform::Context& ctx, const PipelineRunReport& report,
                                  const std::string& target_path);

}  // namespace corvantix::pipelines
