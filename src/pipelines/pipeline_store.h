#pragma once
// The pipeline store: one file per pipeline, "<id>.json" in the folder "pipelines" of
// the data folder, in the indented form, rewritten whole through a ".json.tmp" sibling
// and a rename. `pipelines_lock` is held for each single load, store, listing or
// deletion and never across a call into the Task Scheduler.
//
// The operations behind the pipeline commands are here too; they take the Task
// Scheduler port for the ones that keep a pipeline's task in step with its schedule.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "pipelines/pipeline.h"
#include "platform/context.h"
#include "platform/task_scheduler.h"

namespace corvantix::pipelines {

// The process-wide lock of the pipelines folder; not re-entrant.
std::mutex& pipelines_lock();

// The data folder joined with "pipelines" (".\Corvantix\pipelines" when the data folder
// cannot be resolved). Creates nothing.
std::string pipelines_dir(const platform::Context& ctx);
std::string pipeline_file(const platform::Context& ctx, std::string_view id);

// Succeeds when the path exists as anything; otherwise creates it with its parents
// ("create <path>: <system text>").
Status ensure_dir(const platform::Context& ctx, const std::string& path);

// The pipeline stored under the id; none for an id that breaks the id rule, a missing
// file, or one that cannot be read or does not parse. Logs nothing.
std::optional<Pipeline> load_pipeline(const platform::Context& ctx, std::string_view id);

// Checks the record (id, name, at least one step, each step's module), stamps its
// times (createdAt only when it lies in the epoch's first second, updatedAt always)
// and writes its file. Answers the stored record.
Result<Pipeline> validate_and_store_pipeline(const platform::Context& ctx, Pipeline pipeline);

// Every pipeline file that parses, sorted by lower-cased name (stable); a file that does
// not parse is skipped with "[pipeline] parse error in <path>: <error>" on standard
// error. Creates the folder.
std::vector<Pipeline> list_pipelines(const platform::Context& ctx);

// The first free id of the slug, the slug followed by "-2" up to "-99"; a candidate is
// taken while a file of that name exists, so a file that does not parse is never
// replaced. "Could not find a unique id (99 collisions)".
Result<std::string> find_free_pipeline_id(const platform::Context& ctx, std::string_view name);

// A fresh id from the name, stored, and its task created unless the schedule is off.
Result<Pipeline> insert_new_pipeline(const platform::Context& ctx,
                                     const platform::TaskScheduler& scheduler, Pipeline pipeline);

// Stored under its own id; its task is deleted, then created again unless off.
Result<Pipeline> save_pipeline(const platform::Context& ctx,
                               const platform::TaskScheduler& scheduler, Pipeline pipeline);

// A copy under `new_name` (trimmed) or "<name> (copy)", with a fresh id.
Result<Pipeline> clone_pipeline(const platform::Context& ctx,
                                const platform::TaskScheduler& scheduler, std::string_view id,
                                const std::optional<std::string>& new_name);

// Deletes the task (a failure is only logged), then the file. An id that breaks the id
// rule touches nothing. The run history stays.
Status delete_pipeline(const platform::Context& ctx, const platform::TaskScheduler& scheduler,
                       std::string_view id);

// Writes the stored pipeline's indented form to `target_path`.
Status export_pipeline(const platform::Context& ctx, std::string_view id,
                       const std::string& target_path);

// Stores a pipeline file's content under a fresh id from its name, not built in; its
// schedule gets no task until the pipeline is saved.
Result<Pipeline> import_pipeline(const platform::Context& ctx, const std::string& source_path);

}  // namespace corvantix::pipelines
