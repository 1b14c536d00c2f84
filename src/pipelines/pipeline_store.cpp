/*
 * Keeps pipelines as JSON files and builds the create, save, clone, delete, export and import
 * operations on top of them. Whatever enters the store passes through validate_and_store_pipeline,
 * which checks the record, stamps it and swaps the file in under the lock. Inserting and saving
 * write the file before they touch the scheduler, so a scheduling error leaves the pipeline
 * stored; deleting goes the other way round. Since the lock cannot be taken twice by one thread,
 * the combined operations call the locking functions one after another and never while holding it
 * themselves.
 */
#include "pipelines/pipeline_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "common/data_dir.h"
#include "core/text.h"
#include "core/unicode_case.h"
#include "core/winpath.h"
#include "pipelines/pipeline_id.h"
#include "pipelines/pipeline_schedule.h"
#include "pipelines/pipeline_wire.h"

namespace corvantix::pipelines {

namespace {

// Counts the bare slug as the first candidate, so the last one ends in "-99". The error text of
// find_free_pipeline_id repeats this number and must change with it.
constexpr int kIdCandidates = 99;

void diagnostic(const std::string& line) {
  // The line feed is joined on first so that the whole line goes out in a single write.
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

UtcTime utc_now(const platform::Context& ctx) {
  return UtcTime(std::chrono::time_point_cast<std::chrono::nanoseconds>(ctx.clock->now()));
}

// What follows the last dot, unless that dot starts the name.
std::string_view extension_of(std::string_view name) {
  // "a.json" gives "json", ".json" gives nothing, and "a.json.tmp" gives "tmp", which keeps
  // half-written temporary files out of the listing.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// Ids are valid here: the file name is the id and ".json".
std::string file_of(const platform::Context& ctx, std::string_view id) {
  return winpath::join(pipelines_dir(ctx), std::string(id) + ".json");
}

}  // namespace

std::mutex& pipelines_lock() {
  // A local static is built on first use, even when several threads arrive at once, so the lock is
  // ready whenever it is asked for.
  static std::mutex lock;
  return lock;
}

std::string pipelines_dir(const platform::Context& ctx) {
  const std::string dir = data_dir(ctx).value_or(winpath::join(".", "Corvantix"));
  return winpath::join(dir, "pipelines");
}

std::string pipeline_file(const platform::Context& ctx, std::string_view id) {
  return file_of(ctx, id);
}

Status ensure_dir(const platform::Context& ctx, const std::string& path) {
  if (ctx.fs->exists(path)) return Status::success();
  if (Status s = ctx.fs->create_directories(path); !s) {
    return make_error("create " + path + ": " + s.error());
  }
  return Status::success();
}

std::optional<Pipeline> load_pipeline(const platform::Context& ctx, std::string_view id) {
  // An id that breaks the rule is turned away before it can become part of a path.
  if (!is_valid_pipeline_id(id)) return std::nullopt;
  std::lock_guard guard(pipelines_lock());
  Result<std::string> text = ctx.fs->read_file(file_of(ctx, id));
  if (!text) return std::nullopt;
  Result<Pipeline> pipeline = deserialize_pipeline(*text);
  // The reason is dropped here, so cloning or exporting a file that does not parse reports
  // "Pipeline not found", just as for a missing one.
  if (!pipeline) return std::nullopt;
  return std::move(pipeline).value();
}

Result<Pipeline> validate_and_store_pipeline(const platform::Context& ctx, Pipeline pipeline) {
  // All checks come before the lock and the first write, so a refused record leaves the stored
  // file as it was.
  if (Status s = check_pipeline_id(pipeline.id); !s) return make_error(s.error());
  if (trim_unicode(pipeline.name).empty()) return make_error("name is required");
  if (pipeline.steps.empty()) return make_error("a pipeline must contain at least one step");
  for (std::size_t i = 0; i < pipeline.steps.size(); ++i) {
    if (trim_unicode(pipeline.steps[i].module_id).empty()) {
      // Steps are numbered from 1 for the reader: a blank module at index 1 is reported as "step
      // 2".
      return make_error("step " + std::to_string(i + 1) + ": moduleId is required");
    }
  }

  std::lock_guard guard(pipelines_lock());
  if (Status s = ensure_dir(ctx, pipelines_dir(ctx)); !s) return make_error(s.error());
  // One reading serves both stamps, so a new pipeline starts with equal times. The test below
  // rounds down: 0.4 s after the epoch counts as second 0 and is replaced, while 0.4 s before it
  // gives -1 and is kept.
  const UtcTime now = utc_now(ctx);
  // A createdAt in the epoch's first second marks a pipeline never stored before.
  if (std::chrono::floor<std::chrono::seconds>(pipeline.created_at.time_since_epoch()).count() ==
      0) {
    pipeline.created_at = now;
  }
  pipeline.updated_at = now;

  const std::string path = file_of(ctx, pipeline.id);
  const std::string tmp = path + ".tmp";
  // Writing nothing first empties a temporary file left by an earlier failed store; otherwise the
  // append would land behind its old text. The real file changes only at the rename, once the new
  // text is complete.
  if (Status s = ctx.fs->write_file(tmp, {}); !s) return make_error("open tmp: " + s.error());
  if (Status s = ctx.fs->append_file(tmp, write_pipeline_pretty(pipeline)); !s) {
    return make_error(s.error());
  }
  if (Status s = ctx.fs->rename(tmp, path); !s) return make_error("rename: " + s.error());
  // The caller gets the stamped times back, not those it passed in.
  return pipeline;
}

std::vector<Pipeline> list_pipelines(const platform::Context& ctx) {
  std::lock_guard guard(pipelines_lock());
  const std::string dir = pipelines_dir(ctx);
  (void)ensure_dir(ctx, dir);
  auto entries = ctx.fs->list_dir(dir);
  // A failure to create the folder is ignored above and shows up here as an empty list.
  if (!entries) return {};
  std::vector<std::pair<std::string, Pipeline>> found;  // sort key, pipeline
  for (const platform::DirEntry& entry : *entries) {
    if (extension_of(entry.name) != "json") continue;
    const std::string path = winpath::join(dir, entry.name);
    Result<std::string> text = ctx.fs->read_file(path);
    // Files that cannot be read or are not UTF-8 are passed over without a message; only parse
    // errors are logged.
    if (!text || !is_valid_utf8(*text)) continue;
    Result<Pipeline> pipeline = deserialize_pipeline(*text);
    if (!pipeline) {
      diagnostic("[pipeline] parse error in " + path + ": " + pipeline.error());
      continue;
    }
    // The key must be taken before the pipeline is moved into the list on the next line. Storing
    // it also spares lower-casing the name again at each comparison.
    std::string key = unicode_lower(pipeline->name);
    found.emplace_back(std::move(key), std::move(pipeline).value());
  }
  // Byte order of UTF-8 is code-point order.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Pipeline> out;
  out.reserve(found.size());
  for (auto& [key, pipeline] : found) out.push_back(std::move(pipeline));
  return out;
}

Result<std::string> find_free_pipeline_id(const platform::Context& ctx, std::string_view name) {
  const std::string slug = slugify_pipeline_name(name);
  for (int n = 1; n <= kIdCandidates; ++n) {
    // With "backup.json" and "backup-2.json" present, the slug "backup" fails in rounds 1 and 2,
    // and round 3 returns "backup-3".
    const std::string candidate = n == 1 ? slug : slug + "-" + std::to_string(n);
    std::lock_guard guard(pipelines_lock());
    if (!ctx.fs->exists(file_of(ctx, candidate))) return candidate;
  }
  return make_error("Could not find a unique id (99 collisions)");
}

Result<Pipeline> insert_new_pipeline(const platform::Context& ctx,
                                     const platform::TaskScheduler& scheduler, Pipeline pipeline) {
  Result<std::string> id = find_free_pipeline_id(ctx, pipeline.name);
  if (!id) return std::move(id).take_error();
  // Whatever id the record came with is overwritten, so an insert does not aim at the pipeline it
  // was made from.
  pipeline.id = std::move(id).value();
  Result<Pipeline> stored = validate_and_store_pipeline(ctx, std::move(pipeline));
  if (!stored) return stored;
  if (!stored->schedule.is_off()) {
    Status scheduled = schedule_pipeline_task(scheduler, *ctx.clock, stored->id, stored->schedule);
    if (!scheduled) {
      // The file is not rolled back: the caller gets an error although the pipeline exists, and
      // the text says so.
      return make_error("Pipeline created but scheduling failed: " + scheduled.error() +
                        ". Edit it to retry, or check Task Scheduler.");
    }
  }
  return stored;
}

Result<Pipeline> save_pipeline(const platform::Context& ctx,
                               const platform::TaskScheduler& scheduler, Pipeline pipeline) {
  Result<Pipeline> stored = validate_and_store_pipeline(ctx, std::move(pipeline));
  if (!stored) return stored;
  (void)unschedule_pipeline_task(scheduler, stored->id);
  // The old task was deleted above whatever the new schedule is, so a pipeline switched to off is
  // finished here. That result is ignored because a pipeline may never have had a task.
  if (stored->schedule.is_off()) return stored;
  Status scheduled = schedule_pipeline_task(scheduler, *ctx.clock, stored->id, stored->schedule);
  if (!scheduled) {
    return make_error("Pipeline saved but scheduling failed: " + scheduled.error() +
                      ". Open Task Scheduler to verify, or retry the save.");
  }
  return stored;
}

Result<Pipeline> clone_pipeline(const platform::Context& ctx,
                                const platform::TaskScheduler& scheduler, std::string_view id,
                                const std::optional<std::string>& new_name) {
  std::optional<Pipeline> source = load_pipeline(ctx, id);
  if (!source) return make_error("Pipeline not found: " + std::string(id));
  std::string name = new_name ? trim_unicode(*new_name) : std::string();
  // A new name made only of blanks counts as none: "Nightly" becomes "Nightly (copy)". This reads
  // the source's name and so must come before the move below.
  if (name.empty()) name = source->name + " (copy)";
  Pipeline copy = std::move(*source);
  copy.id.clear();
  copy.name = std::move(name);
  copy.builtin = false;
  // Without a fresh time the copy would keep the source's creation time, since storing replaces
  // only one in the epoch's first second.
  copy.created_at = utc_now(ctx);
  copy.updated_at = copy.created_at;
  return insert_new_pipeline(ctx, scheduler, std::move(copy));
}

Status delete_pipeline(const platform::Context& ctx, const platform::TaskScheduler& scheduler,
                       std::string_view id) {
  if (!is_valid_pipeline_id(id)) return Status::success();
  // The task goes first, before the lock is taken, so other store operations need not wait for
  // schtasks.exe. A failure does not stop the file from being removed.
  if (Status s = unschedule_pipeline_task(scheduler, id); !s) {
    diagnostic("[pipeline] failed to remove scheduled task for " + std::string(id) + ": " +
               s.error());
  }
  std::lock_guard guard(pipelines_lock());
  const std::string path = file_of(ctx, id);
  // A file already gone counts as deleted, so the call can be repeated.
  if (!ctx.fs->exists(path)) return Status::success();
  if (Status s = ctx.fs->remove_file(path); !s) {
    return make_error("remove " + path + ": " + s.error());
  }
  return Status::success();
}

Status export_pipeline(const platform::Context& ctx, std::string_view id,
                       const std::string& target_path) {
  std::optional<Pipeline> pipeline = load_pipeline(ctx, id);
  if (!pipeline) return make_error("Pipeline not found: " + std::string(id));
  // The target receives the parsed record written out anew, not a byte copy of the stored file.
  if (Status s = ctx.fs->write_file(target_path, write_pipeline_pretty(*pipeline)); !s) {
    return make_error("Write failed: " + s.error());
  }
  return Status::success();
}

Result<Pipeline> import_pipeline(const platform::Context& ctx, const std::string& source_path) {
  Result<std::string> text = ctx.fs->read_file(source_path);
  if (!text) return make_error("Read failed: " + text.error());
  if (!is_valid_utf8(*text)) return make_error("Read failed: stream did not contain valid UTF-8");
  Result<Pipeline> pipeline = deserialize_pipeline(*text);
  if (!pipeline) return make_error("Invalid pipeline JSON: " + pipeline.error());
  // The id in the file is replaced by a free one. Importing an export while the original still
  // exists therefore adds a second pipeline instead of overwriting the first.
  Result<std::string> id = find_free_pipeline_id(ctx, pipeline->name);
  if (!id) return std::move(id).take_error();
  pipeline->id = std::move(id).value();
  pipeline->builtin = false;
  return validate_and_store_pipeline(ctx, std::move(pipeline).value());
}

}  // namespace corvantix::pipelines
