/*
 * Runs a stored pipeline in a blocking job, reports its progress as events and adds a summary of
 * the finished run to the scan history. The run body gets its ports from a maker function, so the
 * row passes the system's and other callers can pass their own. The remaining rows cancel the
 * current run, read or clear past runs, and export a report. Cancelling is synchronous and takes
 * no id, so it doesn't wait for the run it stops.
 */
#include "commands/pipeline_run_commands.h"

#include <optional>
#include <utility>

#include "cleanup/scan_history.h"
#include "commands/app_state.h"
#include "modules/catalogue.h"
#include "modules/catalogue_host.h"
#include "pipelines/pipeline_id.h"
#include "pipelines/pipeline_store.h"
#include "pipelines/run_history.h"
#include "pipelines/run_report.h"
#include "runtime/runtime.h"

namespace corvantix::commands {

namespace {

// Whole milliseconds from one time to the other, rounded down: 1.9996 s gives 1999. If the clock
// was set back during a run the answer is 0; without the first test, a difference of -5 ms would
// become 18446744073709551611 in the unsigned result.
std::uint64_t whole_ms(const wire::TimePoint& from, const wire::TimePoint& to) {
  if (to <= from) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

Result<std::string> run_pipeline_row(CommandEnv& env, const wire::Arguments& args) {
  return run_pipeline_body(env, args, pipelines::system_run_ports);
}

// Answers "true" whether or not a pipeline is running, so the answer only says that the request
// was made.
Result<std::string> cancel_pipeline_row(CommandEnv&, const wire::Arguments&) {
  pipelines::cancel_pipeline();
  return std::string("true");
}

Result<std::string> last_pipeline_run_row(CommandEnv& env, const wire::Arguments& args) {
  Result<std::string> id = wire::arg_text("last_pipeline_run", "pipelineId", args);
  if (!id) return id;
  std::optional<pipelines::PipelineRunReport> last = pipelines::last_pipeline_run(env.ctx, *id);
  // An id with no recorded run answers null, not an error.
  return last ? pipelines::serialize_pipeline_run_report(*last) : std::string("null");
}

Result<std::string> list_pipeline_runs_row(CommandEnv& env, const wire::Arguments& args) {
  Result<std::string> id = wire::arg_text("list_pipeline_runs", "pipelineId", args);
  if (!id) return id;
  auto limit = wire::arg_opt<std::uint64_t>("list_pipeline_runs", "limit", args);
  if (!limit) return std::move(limit).take_error();
  // A missing limit reaches the history as an empty optional; no default is chosen here.
  return wire::encode(pipelines::list_pipeline_runs(env.ctx, *id, *limit));
}

Result<std::string> clear_pipeline_runs_row(CommandEnv& env, const wire::Arguments& args) {
  Result<std::string> id = wire::arg_text("clear_pipeline_runs", "pipelineId", args);
  if (!id) return id;
  if (Status cleared = pipelines::clear_pipeline_runs(env.ctx, *id); !cleared) {
    return make_error(cleared.error());
  }
  return std::string("null");
}

Result<std::string> export_pipeline_run_report_row(CommandEnv& env, const wire::Arguments& args) {
  Result<std::string> target = wire::arg_text("export_pipeline_run_report", "targetPath", args);
  if (!target) return target;
  // The report comes from the caller, not from the run history, so a run can be exported even
  // after its history was cleared.
  auto report =
      wire::arg<pipelines::PipelineRunReport>("export_pipeline_run_report", "report", args);
  if (!report) return std::move(report).take_error();
  if (Status written = pipelines::export_pipeline_run_report(env.ctx, *report, *target); !written) {
    return make_error(written.error());
  }
  return std::string("null");
}

}  // namespace

Result<std::string> run_pipeline_body(CommandEnv& env, const wire::Arguments& args,
                                      const RunPortsMaker& make_ports) {
  Result<std::string> id = wire::arg_text("run_pipeline", "pipelineId", args);
  if (!id) return id;
  // Checked before the load, because the id is used to find the stored pipeline.
  if (Status s = pipelines::check_pipeline_id(*id); !s) return make_error(s.error());
  std::optional<pipelines::Pipeline> pipeline = pipelines::load_pipeline(env.ctx, *id);
  if (!pipeline) return make_error("Pipeline not found: " + *id);

  // The catalogue is loaded on demand: a run may come before anything has listed the modules, and
  // would then find none. A list that already has entries is used as it is.
  const bool empty =
      env.state.manifests.read([](const std::vector<Manifest>& l) { return l.empty(); });
  if (empty) reload_modules(env.state.manifests, env.ctx, catalogue_host());
  // The run works on its own clones, taken inside the read, so a refresh of the shared list during
  // a long run can't change the modules under it.
  std::vector<Manifest> modules = env.state.manifests.read([](const std::vector<Manifest>& list) {
    std::vector<Manifest> copies;
    copies.reserve(list.size());
    for (const Manifest& m : list) copies.push_back(clone_manifest(m));
    return copies;
  });

  const runtime::EventSink events = env.events;
  // The callback holds its own copy of the event sink and puts each payload under the one progress
  // event name.
  const pipelines::PipelineRunPorts ports = make_ports(env.ctx, [events](std::string payload) {
    events.emit(std::string(pipelines::kPipelineProgressEvent), std::move(payload));
  });
  // References to locals are enough here because the join below keeps this function, and so the
  // locals, alive until the job ends.
  auto job = env.runtime.spawn_blocking([&ports, &pipeline, &modules] {
    return pipelines::execute_pipeline(ports, *pipeline, modules);
  });
  auto outcome = job.join();
  // The prefix marks a job that failed; an error from the pipeline itself is passed on unchanged.
  // Both return before the history entry, so only a run that produced a report is recorded.
  if (!outcome) return make_error("pipeline task: " + outcome.error());
  if (!*outcome) return make_error(outcome->error());
  const pipelines::PipelineRunReport& report = outcome->value();

  cleanup::ScanRun run;
  run.ts = report.finished_at;
  // Counts the steps in the report, so a module used in two steps counts twice.
  run.modules_run = static_cast<std::uint32_t>(report.steps.size());
  run.total_items = report.total_items_found;
  run.total_bytes = report.total_bytes_found;
  run.deleted_items = report.total_items_cleaned;
  run.deleted_bytes = report.total_bytes_cleaned;
  run.duration_ms = whole_ms(report.started_at, report.finished_at);
  // The prefix tells pipeline runs from other entries in the shared history: the id "weekly" gives
  // "pipeline:weekly".
  run.source = "pipeline:" + report.pipeline_id;
  (void)cleanup::append_scan_run(env.ctx, run);
  // The report is returned even if the history entry could not be written, since the cleaning has
  // already been done.
  return pipelines::serialize_pipeline_run_report(report);
}

std::vector<CommandSpec> pipeline_run_commands() {
  return {
      {"run_pipeline", Mode::background, run_pipeline_row},
      {"cancel_pipeline", Mode::synchronous, cancel_pipeline_row},
      {"last_pipeline_run", Mode::synchronous, last_pipeline_run_row},
      {"list_pipeline_runs", Mode::synchronous, list_pipeline_runs_row},
      {"clear_pipeline_runs", Mode::synchronous, clear_pipeline_runs_row},
      {"export_pipeline_run_report", Mode::synchronous, export_pipeline_run_report_row},
  };
}

}  // namespace corvantix::commands
