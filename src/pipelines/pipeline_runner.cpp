/*
 * Runs one pipeline at a time in this process: each step's module is scanned, and what it found is
 * removed when the clean level allows. execute_pipeline takes the single slot, draws a run id,
 * lets Run walk the steps and appends the report to the history before the slot is freed. Scans
 * and removals go through PipelineRunPorts, which system_run_ports fills with the real ones.
 * Cancelling is cooperative: cancel_pipeline sets an atomic flag that Run reads before each step
 * and each removal, while g_slot_mutex guards the slot alone.
 */
#include "pipelines/pipeline_runner.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "cleanup/audit_log.h"
#include "cleanup/offered_items.h"
#include "modules/catalogue.h"
#include "modules/engine_dispatch.h"
#include "modules/engine_powershell.h"
#include "modules/module_meta.h"
#include "pipelines/run_history.h"
#include "platform/random.h"
#include "platform/recycle_bin.h"
#include "settings/powershell_allowed.h"
#include "wire/json.h"

namespace corvantix::pipelines {

namespace {

struct ActiveRun {
  std::string pipeline_id;
  std::string run_id;
};

std::mutex g_slot_mutex;
std::optional<ActiveRun> g_slot;
std::atomic<bool> g_cancel_requested{false};

// Admission fills the slot; the run empties it however it leaves.
class SlotLease {
 public:
  SlotLease() = default;
  SlotLease(const SlotLease&) = delete;
  SlotLease& operator=(const SlotLease&) = delete;
  // The flag is cleared while the slot is still taken, so this cannot wipe out a cancel meant for
  // the next run. The mutex is not recursive: a lease must not end while its thread holds
  // g_slot_mutex.
  ~SlotLease() {
    (void)g_cancel_requested.exchange(false);
    std::lock_guard lock(g_slot_mutex);
    g_slot.reset();
  }
};

std::uint32_t count32(std::size_t n) {
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

// The payload as a map, so its keys are written in alphabetical order.
using Payload = std::map<std::string, wire::Json>;

std::string encode_payload(const Payload& payload) {
  wire::Json object = wire::Json::object();
  for (const auto& [key, value] : payload) object[key] = value;
  return wire::dump(object);
}

wire::Json text_or_null(const std::optional<std::string>& text) {
  return text ? wire::Json(*text) : wire::Json(nullptr);
}

// An action named by the step decides through its own default_clean, whatever step.clean says;
// step.clean counts when there is no action or the manifest does not have it.
CleanLevel clean_level(const Manifest& manifest, const PipelineStep& step) {
  if (step.action_id) {
    for (const ModuleAction& action : module_actions(manifest)) {
      if (action.id == *step.action_id) return action.default_clean;
    }
  }
  return step.clean;
}

PipelineStepReport skipped_step(const PipelineStep& step, std::string_view error) {
  PipelineStepReport report;
  report.module_id = step.module_id;
  report.module_name = step.module_id;
  report.error = std::string(error);
  report.skipped = true;
  return report;
}

const Manifest* find_manifest(const std::vector<Manifest>& modules, const std::string& id) {
  for (const Manifest& m : modules) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

// The state of one run, good for one call of go, which moves the step reports out at its end. The
// ports and the pipeline are held by reference and must outlive it.
class Run {
 public:
  Run(const PipelineRunPorts& ports, const Pipeline& pipeline, std::string run_id)
      : ports_(ports), pipeline_(pipeline), run_id_(std::move(run_id)) {}

  PipelineRunReport go(const std::vector<Manifest>& modules) {
    const UtcTime started = ports_.ctx.clock->now();
    emit({{"phase", "started"},
          {"pipelineId", pipeline_.id},
          {"runId", run_id_},
          {"stepIndex", std::int64_t{-1}},
          {"stepCount", step_count()}});

    for (std::size_t i = 0; i < pipeline_.steps.size(); ++i) {
      const PipelineStep& step = pipeline_.steps[i];
      // The flag is read before abort_, so a cancel that comes after a stop_on_error abort marks
      // the remaining steps as cancelled, while those already skipped keep the aborted text.
      if (g_cancel_requested.load()) {
        cancelled_ = abort_ = true;
        steps_.push_back(skipped_step(step, kSkippedCancelled));
        continue;
      }
      if (abort_) {
        steps_.push_back(skipped_step(step, cancelled_ ? kSkippedCancelled : kSkippedAborted));
        continue;
      }
      const Manifest* found = find_manifest(modules, step.module_id);
      if (!found) {
        // A module that is not found counts as an error and not as a skip: no step event is sent,
        // the totals stay as they are, and the run goes on unless stop_on_error is set.
        PipelineStepReport missing;
        missing.module_id = step.module_id;
        missing.module_name = step.module_id;
        missing.error = std::string(kModuleNotFound) + step.module_id;
        steps_.push_back(std::move(missing));
        if (step.stop_on_error) abort_ = true;
        continue;
      }
      run_step(static_cast<std::int64_t>(i), step, clone_manifest(*found));
    }

    PipelineRunReport report;
    report.run_id = run_id_;
    report.pipeline_id = pipeline_.id;
    report.pipeline_name = pipeline_.name;
    report.started_at = started;
    report.finished_at = ports_.ctx.clock->now();
    report.steps = std::move(steps_);
    report.total_items_found = items_found_;
    report.total_bytes_found = bytes_found_;
    report.total_items_cleaned = items_cleaned_;
    report.total_bytes_cleaned = bytes_cleaned_;
    // True only where a check saw the flag, so a cancel that comes after the last check still ends
    // as "completed".
    report.cancelled = cancelled_;
    emit({{"phase", cancelled_ ? "cancelled" : "completed"},
          {"pipelineId", pipeline_.id},
          {"runId", run_id_},
          {"stepIndex", static_cast<std::int64_t>(pipeline_.steps.size())},
          {"stepCount", step_count()},
          {"totalItemsFound", items_found_},
          {"totalBytesFound", bytes_found_},
          {"totalItemsCleaned", items_cleaned_},
          {"totalBytesCleaned", bytes_cleaned_},
          {"cancelled", cancelled_}});
    return report;
  }

 private:
  std::uint64_t step_count() const { return pipeline_.steps.size(); }

  void emit(const Payload& payload) const {
    if (ports_.emit) ports_.emit(encode_payload(payload));
  }

  void run_step(std::int64_t index, const PipelineStep& step, const Manifest& manifest) {
    emit({{"phase", "step-started"},
          {"pipelineId", pipeline_.id},
          {"stepIndex", index},
          {"stepCount", step_count()},
          {"moduleId", manifest.id},
          {"moduleName", manifest.name}});
    const SteadyTime start = ports_.clock();
    const CleanLevel level = clean_level(manifest, step);

    ScanResult result;
    // When PowerShell is not allowed, the empty result lets the step complete with nothing found;
    // no error is set, so stop_on_error does not act.
    if (manifest.engine == EngineKind::powershell && !settings::powershell_allowed()) {
      result.module_id = manifest.id;
      result.module_name = manifest.name;
    } else {
      result = ports_.scan(manifest, step.action_id);
    }
    PipelineStepReport report;
    report.module_id = manifest.id;
    report.module_name = manifest.name;
    report.items_found = count32(result.items.size());
    report.bytes_found = result.total_size;
    // Taken before the removal, so the duration here and in the module's meta record is that of
    // the scan alone.
    report.duration_ms = whole_ms_between(start, ports_.clock());
    (void)record_module_meta(ports_.ctx, manifest.id, report.items_found, report.bytes_found,
                             report.duration_ms);

    if (level != CleanLevel::off) remove_items(level, manifest, result, report);

    emit({{"phase", "step-completed"},
          {"pipelineId", pipeline_.id},
          {"stepIndex", index},
          {"stepCount", step_count()},
          {"moduleId", report.module_id},
          {"moduleName", report.module_name},
          {"itemsFound", report.items_found},
          {"bytesFound", report.bytes_found},
          {"itemsCleaned", report.items_cleaned},
          {"bytesCleaned", report.bytes_cleaned},
          {"durationMs", report.duration_ms},
          {"error", text_or_null(report.error)}});
    items_found_ += report.items_found;
    bytes_found_ += report.bytes_found;
    items_cleaned_ += report.items_cleaned;
    bytes_cleaned_ += report.bytes_cleaned;
    if (report.error && step.stop_on_error) abort_ = true;
    steps_.push_back(std::move(report));
  }

  void remove_items(CleanLevel level, const Manifest& manifest, const ScanResult& result,
                    PipelineStepReport& report) {
    for (const ScanItem& item : result.items) {
      // Returning here leads back to run_step, which still reports and totals the items removed so
      // far.
      if (g_cancel_requested.load()) {
        cancelled_ = abort_ = true;
        return;
      }
      // At level safe, a module whose own safety is anything else keeps all its items.
      if (level == CleanLevel::safe && manifest.safety != Safety::safe) continue;
      const cleanup::DeleteResult removed =
          ports_.remove(cleanup::DeleteRequest{item.path, {item.kind}, item.value_name});
      // A failed item does not stop the others: if the second of three fails, two are counted and
      // the second's error text becomes the step's. Later texts do not replace it.
      if (removed.ok) {
        ++report.items_cleaned;
        report.bytes_cleaned += removed.bytes;
      } else if (!report.error && removed.error) {
        report.error = removed.error;
      }
    }
  }

  const PipelineRunPorts& ports_;
  const Pipeline& pipeline_;
  std::string run_id_;
  std::vector<PipelineStepReport> steps_;
  std::uint32_t items_found_ = 0;
  std::uint64_t bytes_found_ = 0;
  std::uint32_t items_cleaned_ = 0;
  std::uint64_t bytes_cleaned_ = 0;
  bool cancelled_ = false;
  bool abort_ = false;
};

void write_to_stderr(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

ScanResult scan_pipeline_step(const platform::Context& ctx, const Manifest& manifest,
                              const std::optional<std::string>& action_id) {
  // Only the PowerShell branch uses action_id; for another engine an action affects just the level
  // picked in clean_level. leave_out_refused_files works on the result before the step counts or
  // removes anything.
  if (manifest.engine == EngineKind::powershell) {
    ScanResult result = run_powershell_module(ctx, manifest, action_id);
    cleanup::leave_out_refused_files(ctx, result);
    return result;
  }
  return run_engine(ctx, manifest);
}

PipelineRunPorts system_run_ports(const platform::Context& ctx,
                                  std::function<void(std::string payload)> emit) {
  // The functions hold ctx by reference, so it must outlive the ports. The bin is shared by the
  // copies of `remove` and lives as long as one of them does.
  std::shared_ptr<const platform::RecycleBin> bin = platform::make_recycle_bin(ctx);
  auto scan = [&ctx](const Manifest& manifest, const std::optional<std::string>& action_id) {
    return scan_pipeline_step(ctx, manifest, action_id);
  };
  auto remove = [&ctx, bin](const cleanup::DeleteRequest& request) {
    const cleanup::RemovalPorts removal{ctx, *bin, cleanup::system_process_locks()};
    return cleanup::delete_item(removal, request);
  };
  auto append = [&ctx](const PipelineRunReport& report) {
    return append_pipeline_run(ctx, report);
  };
  return PipelineRunPorts{ctx, std::move(emit), scan, remove, append, write_to_stderr, steady_now};
}

Result<PipelineRunReport> execute_pipeline(const PipelineRunPorts& ports, const Pipeline& pipeline,
                                           const std::vector<Manifest>& modules) {
  {
    // Test and fill happen under one lock, so two callers cannot both find the slot empty. The run
    // id stays empty until it is drawn below, and active_pipeline_run can return it so.
    std::lock_guard lock(g_slot_mutex);
    if (g_slot) {
      return make_error("Pipeline already running: " + g_slot->pipeline_id + " (run " +
                        g_slot->run_id + "). Wait for it to finish or cancel it first.");
    }
    g_slot = ActiveRun{pipeline.id, ""};
  }
  // Made only once this call has filled the slot, since a refused call must not empty another
  // run's, and after the lock is released, which its destructor takes again. Clearing the flag
  // next keeps a cancel sent while nothing was running from stopping this run.
  SlotLease lease;
  (void)g_cancel_requested.exchange(false);

  std::string run_id = platform::uuid_v4(*ports.ctx.random);
  {
    std::lock_guard lock(g_slot_mutex);
    if (g_slot) g_slot->run_id = run_id;
  }

  PipelineRunReport report = Run(ports, pipeline, std::move(run_id)).go(modules);
  // A pipeline without steps leaves no history entry. A failed append goes to `diagnostic` only:
  // the removals are already done, and the caller still gets the report.
  if (!report.steps.empty()) {
    if (Status kept = ports.append_history(report); !kept) {
      ports.diagnostic("[pipeline] failed to persist run history for " + pipeline.id + ": " +
                       kept.error() + "\n");
    }
  }
  return report;
}

// Does not wait for the run to stop; with no run under way, the flag is cleared by the next
// admission.
void cancel_pipeline() { (void)g_cancel_requested.exchange(true); }

std::optional<std::pair<std::string, std::string>> active_pipeline_run() {
  std::lock_guard lock(g_slot_mutex);
  if (!g_slot) return std::nullopt;
  return std::make_pair(g_slot->pipeline_id, g_slot->run_id);
}

bool pipeline_cancel_requested() { return g_cancel_requested.load(); }

}  // namespace corvantix::pipelines
