/*
 * Connects the start modes to other subsystems. The functions that need the system context, the
 * toasts or the process locks fetch them here, so their callers pass only what is their own. The
 * headless run gathers the most: it fills an environment with these and hands it on.
 */
#include "app/start_services.h"

#include <cstdio>

#include "app/elevated_handlers.h"
#include "app/headless_run.h"
#include "cleanup/audit_log.h"
#include "common/elevation.h"
#include "elevated/worker.h"
#include "forensics/builtin_collectors.h"
#include "inbox/show_toast.h"
#include "modules/catalogue_host.h"
#include "modules/module_loader.h"
#include "performance/sleep_wake.h"
#include "platform/context.h"
#include "platform/process_table.h"
#include "update/stale_downloads.h"

namespace corvantix::app {

int elevated_worker_main(const std::string& task_file, const std::optional<std::string>& digest) {
  const elevated::TaskHandlers handlers = built_task_handlers();
  std::optional<std::string_view> given;
  // The view points into the caller's string, which outlives the worker's run; a digest that was
  // not given stays absent instead of becoming an empty one.
  if (digest) given = *digest;
  const elevated::WorkerExit done = elevated::run_elevated_worker(
      platform::system_context(), is_process_elevated(), handlers, task_file, given);
  if (!done.diagnostic.empty()) std::fprintf(stderr, "%s\n", done.diagnostic.c_str());
  return done.code;
}

void register_forensic_collectors() { forensics::register_forensic_collectors(); }

void clean_stale_update_downloads() {
  platform::Context& ctx = platform::system_context();
  update::clean_stale_update_downloads(ctx, *platform::make_process_table(ctx));
}

void resume_orphaned_sleepers() { performance::resume_orphaned_sleepers(); }

int run_headless_pipeline(runtime::Runtime& runtime, runtime::EventSink events,
                          const std::string& pipeline_id) {
  platform::Context& ctx = platform::system_context();
  // Filled by position, so the order must follow the fields of HeadlessRunEnv. The sink is
  // captured by value, so the progress callback holds its own copy.
  const HeadlessRunEnv env{ctx,
                           inbox::system_toasts(),
                           cleanup::system_process_locks(),
                           runtime,
                           [&ctx] { return load_all_modules(ctx, catalogue_host()); },
                           pipelines::system_run_ports(ctx, [events](std::string payload) {
                             events.emit(std::string(pipelines::kPipelineProgressEvent),
                                         std::move(payload));
                           })};
  // The two-argument call picks the overload of headless_run.h, not this function again.
  return run_headless_pipeline(env, pipeline_id);
}

}  // namespace corvantix::app
