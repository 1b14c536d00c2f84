#pragma once
// The run of one stored pipeline without a window, from the lookup of its id to the
// exit code. The outcome goes three ways: "[headless] " lines in the log, a toast, and
// an entry of the notification inbox for the window application to show later.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inbox/notification_entry.h"
#include "modules/manifest.h"
#include "pipelines/pipeline.h"
#include "pipelines/pipeline_runner.h"
#include "pipelines/run_report.h"
#include "platform/context.h"
#include "platform/process_lock.h"
#include "platform/toast.h"
#include "runtime/runtime.h"

namespace corvantix::app {

inline constexpr int kPipelineDoneExitCode = 0;
inline constexpr int kPipelineCancelledExitCode = 130;
inline constexpr int kPipelineRefusedExitCode = 1;
inline constexpr int kPipelineCrashedExitCode = 2;
inline constexpr int kPipelineMissingExitCode = 64;

// "Corvantix — pipeline missing" (em dash U+2014).
std::string pipeline_missing_title();
// "Scheduled pipeline '<id>' no longer exists. Open Corvantix to remove the stale schedule."
std::string pipeline_missing_body(std::string_view pipeline_id);

// No pipeline with the id could be loaded: logs "[headless] pipeline not found: <id>",
// shows the toast and queues an inbox entry of kind "pipeline-missing" whose pipeline
// id and name are both the id and whose run id is null (a failed push is not
// reported). Answers 64.
int report_missing_pipeline(const platform::Context& ctx, const platform::Toasts& toasts,
                            const platform::ProcessLocks& locks, const std::string& pipeline_id);

// How a run that ended is told: the first row that applies of cancelled, items
// cleaned, items found and nothing found.
struct RunNotice {
  inbox::NotificationKind kind;
  std::string title;
  std::string body;
  int exit_code;
};
RunNotice notice_for_report(const pipelines::Pipeline& pipeline,
                            const pipelines::PipelineRunReport& report);

// Logs "[headless] notify: <title> - <body>", shows the toast and logs whether it was
// shown, pushes the inbox entry and logs whether that worked.
void headless_notify(const platform::Context& ctx, const platform::Toasts& toasts,
                     const platform::ProcessLocks& locks, inbox::NotificationKind kind,
                     const pipelines::Pipeline& pipeline, const std::optional<std::string>& run_id,
                     const std::string& title, const std::string& body);

// What a headless run works with; every referenced object outlives the call.
struct HeadlessRunEnv {
  const platform::Context& ctx;
  const platform::Toasts& toasts;
  const platform::ProcessLocks& locks;  // the inbox's
  runtime::Runtime& runtime;            // the run goes to its blocking pool
  // The module catalogue, loaded for this run only.
  std::function<std::vector<Manifest>()> load_modules;
  pipelines::PipelineRunPorts ports;
};

// Looks the pipeline up, runs it, reports the outcome and logs "[headless] exit code
// <code>"; answers the code (0 done, 130 cancelled, 1 refused, 2 crashed, 64 missing).
int run_headless_pipeline(const HeadlessRunEnv& env, const std::string& pipeline_id);

}  // namespace corvantix::app
