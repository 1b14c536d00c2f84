#pragma once
// A module id turned into a ScanResult. `run_scan` scans one module as a job of the
// blocking pool, with "scan://progress" events and a cancel flag under the module's id;
// `run_scans` scans several in one call on the caller's thread, without either. Both
// take the modules from the loaded catalogue (never loading it themselves), refuse
// PowerShell modules while they are switched off, and record each run's statistics.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "modules/manifest.h"
#include "modules/manifest_list.h"
#include "modules/scan_item.h"
#include "modules/scan_progress.h"
#include "platform/context.h"
#include "runtime/cancel_flag.h"
#include "runtime/keyed_registry.h"
#include "runtime/runtime.h"

namespace corvantix {

inline constexpr std::string_view module_not_found_text = "Module not found: ";
inline constexpr std::string_view powershell_disabled_text =
    "PowerShell modules are disabled. Enable them in Settings → Advanced.";
inline constexpr std::string_view scan_task_failed_text = "scan task: ";

// What a `run_scan` works with. Every referenced object outlives the call.
struct ScanRunEnv {
  ManifestList& manifests;
  const platform::Context& ctx;
  runtime::Runtime& runtime;
  ProgressEmitter emit;            // the "scan://progress" payloads
  SteadyClock clock = steady_now;  // start instants, durations and the event throttle
};

// Errors: "Module not found: " + the id (also before the catalogue was first loaded);
// the PowerShell refusal; "scan task: " + the runtime's text when the job fails. The
// refusals emit and record nothing. Otherwise "started" goes out before the engine
// runs and "completed" after it, then the statistics are recorded. A cancelled scan
// ends the same way, with the items found until then.
Result<ScanResult> run_scan(const ScanRunEnv& env, const std::string& module_id);

// The modules of `module_ids` in catalogue order, each once; unknown ids are passed
// over. A PowerShell module while they are switched off gives an empty result (elapsed
// 0) without running its engine. Every module's statistics are recorded.
std::vector<ScanResult> run_scans(ManifestList& manifests, const platform::Context& ctx,
                                  const std::vector<std::string>& module_ids,
                                  const SteadyClock& clock = steady_now);

// Sets the flag of the `run_scan` of that module that registered last; whether there
// was one.
bool cancel_scan(std::string_view module_id);

// The blocking job of `run_scan`: the module's engine with a progress context on this
// thread, removed again before it returns.
ScanResult run_scan_task(const platform::Context& ctx, const ProgressEmitter& emit,
                         const Manifest& manifest, const runtime::CancelFlag& flag,
                         const SteadyClock& clock);

// The process-wide cancel flags of running `run_scan` calls, keyed by module id
// (compared byte for byte), one per id: a later scan of a module takes the slot over.
runtime::CancelRegistry& scan_cancel_registry();
void register_scan_cancel(const std::string& module_id, const runtime::CancelFlag& flag);
// Removes the module's entry only while it still holds `flag`, so the end of an earlier
// scan leaves a later scan of the same module reachable by `cancel_scan`.
void unregister_scan_cancel(std::string_view module_id, const runtime::CancelFlag& flag);

}  // namespace corvantix
