#pragma once
// The run of one stored pipeline: each step's module scanned, what it found removed
// item by item up to the step's clean level, "pipeline://progress" events on the way,
// and one run report at the end, appended to the pipeline's run history.
//
// One run at a time per process (`active_pipeline_run`); a scheduled run is another
// process and is not held back. A cancel request takes effect before the next step or
// the next item to remove, never inside a scan.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cleanup/removal.h"
#include "core/result.h"
#include "modules/manifest.h"
#include "modules/scan_item.h"
#include "modules/scan_progress.h"
#include "pipelines/pipeline.h"
#include "pipelines/run_report.h"
#include "platform/context.h"

namespace corvantix::pipelines {

inline constexpr std::string_view kPipelineProgressEvent = "pipeline://progress";
inline constexpr std::string_view kSkippedCancelled = "skipped: pipeline cancelled by user";
inline constexpr std::string_view kSkippedAborted = "skipped: pipeline aborted";
inline constexpr std::string_view kModuleNotFound = "module not found: ";

// What a run reaches beside its inputs. Every function must be set.
struct PipelineRunPorts {
  const platform::Context& ctx;
  // Each "pipeline://progress" payload as compact JSON, keys in alphabetical order.
  std::function<void(std::string payload)> emit;
  // The module's engine, given the step's action id (only the PowerShell engine uses it).
  std::function<ScanResult(const Manifest&, const std::optional<std::string>& action_id)> scan;
  // One found item by its kind.
  std::function<cleanup::DeleteResult(const cleanup::DeleteRequest&)> remove;
  std::function<Status(const PipelineRunReport&)> append_history;
  // Receives the "[pipeline] " line of a failed history append, line feed included.
  std::function<void(std::string_view line)> diagnostic;
  SteadyClock clock = steady_now;  // the scan time of each step
};

// The engine of the manifest's kind; the PowerShell engine with the action id. File items
// that path safety refuses are left out, as in every scan.
ScanResult scan_pipeline_step(const platform::Context& ctx, const Manifest& manifest,
                              const std::optional<std::string>& action_id);

// The ports of a real run: the engines above, the removal routines of cleanup over the
// system's Recycle Bin and cross-process locks, the run history, standard error.
PipelineRunPorts system_run_ports(const platform::Context& ctx,
                                  std::function<void(std::string payload)> emit);

// Blocks for the whole run; callers start it on the blocking pool. The report, or
// "Pipeline already running: <id> (run <run id>). Wait for it to finish or cancel it
// first." when another run holds the slot (nothing else happens then).
Result<PipelineRunReport> execute_pipeline(const PipelineRunPorts& ports, const Pipeline& pipeline,
                                           const std::vector<Manifest>& modules);

// Requests the cancellation of the run in progress, or of none.
void cancel_pipeline();

// The pipeline id and run id of the run in progress (the run id is empty until made).
std::optional<std::pair<std::string, std::string>> active_pipeline_run();
bool pipeline_cancel_requested();

}  // namespace corvantix::pipelines
