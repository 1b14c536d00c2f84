#pragma once
// The run of one stored pipeline without a window, from the lookup of its id to the
// exit code. The outcome goes three ways: "[headless] " lines in the log, a toast, and
// an entry of the notification inbox for the window application to show later.
#include <string>
#include <string_view>

#include "platform/context.h"
#include "platform/toast.h"

namespace corvantix::app {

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
                            const std::string& pipeline_id);

// Looks the pipeline up, reports the outcome and logs "[headless] exit code <code>";
// answers the code. No pipeline can be stored yet, so every id ends as a missing one.
int run_headless_pipeline(const platform::Context& ctx, const platform::Toasts& toasts,
                          const std::string& pipeline_id);

}  // namespace corvantix::app
