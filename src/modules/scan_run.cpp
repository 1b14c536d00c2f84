/*
 * Runs scan engines for modules picked by id and reports what they found. A single scan looks up
 * its manifest, registers a cancel flag, announces the start, runs the engine in a blocking job
 * and waits for it, then announces completion, records statistics and frees the flag's slot. The
 * batch variant copies the chosen manifests first and runs their engines one after another. The
 * cancel registry is the state that concurrent calls share.
 */
#include "modules/scan_run.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "modules/catalogue.h"
#include "modules/engine_dispatch.h"
#include "modules/module_meta.h"
#include "settings/powershell_allowed.h"

namespace corvantix {

namespace {

// Clones the match inside the read callback, so the caller owns a manifest that no longer depends
// on the list.
std::optional<Manifest> find_module(const ManifestList& manifests, const std::string& module_id) {
  return manifests.read([&](const std::vector<Manifest>& list) -> std::optional<Manifest> {
    for (const Manifest& m : list) {
      if (m.id == module_id) return clone_manifest(m);
    }
    return std::nullopt;
  });
}

// The setting is consulted only for PowerShell modules, as the engine test comes first.
bool refused(const Manifest& manifest) {
  return manifest.engine == EngineKind::powershell && !settings::powershell_allowed();
}

// The statistics keep 32 bits of item count; a larger count is kept as the largest one.
std::uint32_t item_count(const ScanResult& result) {
  const std::size_t n = result.items.size();
  // The minimum is taken before narrowing; a bare cast would turn 4294967296 items into 0.
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

void emit(const ProgressEmitter& to, ScanPhase phase, const std::string& module_id,
          const std::string& module_name, std::uint64_t items, std::uint64_t bytes,
          std::uint64_t duration_ms) {
  if (!to) return;
  // current_path stays unset, so the encoded text of these events has no such key.
  ScanProgressPayload payload;
  payload.bytes = bytes;
  payload.duration_ms = duration_ms;
  payload.items = items;
  payload.module_id = module_id;
  payload.module_name = module_name;
  payload.phase = phase;
  to(encode_scan_progress(payload));
}

}  // namespace

Result<ScanResult> run_scan(const ScanRunEnv& env, const std::string& module_id) {
  std::optional<Manifest> manifest = find_module(env.manifests, module_id);
  if (!manifest) return make_error(std::string(module_not_found_text) + module_id);
  if (refused(*manifest)) return make_error(std::string(powershell_disabled_text));

  // Copied because the manifest itself is moved into the job below, while the id and name are
  // needed until the end.
  const std::string id = manifest->id;
  const std::string name = manifest->name;
  const SteadyTime start = env.clock();
  const runtime::CancelFlag flag;
  // Registered ahead of the "started" event, so whoever receives that event can already cancel the
  // scan.
  register_scan_cancel(id, flag);
  emit(env.emit, ScanPhase::started, id, name, 0, 0, 0);

  // ctx is captured by reference, which holds because this call joins the job before returning;
  // the other captures belong to the job.
  auto job = env.runtime.spawn_blocking(
      [&ctx = env.ctx, emit = env.emit, clock = env.clock, flag, manifest = std::move(*manifest)] {
        return run_scan_task(ctx, emit, manifest, flag, clock);
      });
  Result<ScanResult> outcome = job.join();
  // A failed job gives neither a "completed" event nor statistics, but its cancel entry still has
  // to go.
  if (!outcome) {
    unregister_scan_cancel(id, flag);
    return make_error(std::string(scan_task_failed_text) + outcome.error());
  }

  const ScanResult& result = *outcome;
  emit(env.emit, ScanPhase::completed, id, name, result.items.size(), result.total_size,
       whole_ms_between(start, env.clock()));
  (void)record_module_meta(env.ctx, id, item_count(result), result.total_size,
                           whole_ms_between(start, env.clock()));
  unregister_scan_cancel(id, flag);
  return outcome;
}

std::vector<ScanResult> run_scans(ManifestList& manifests, const platform::Context& ctx,
                                  const std::vector<std::string>& module_ids,
                                  const SteadyClock& clock) {
  const std::vector<Manifest> selected = manifests.read([&](const std::vector<Manifest>& l) {
    std::vector<Manifest> out;
    for (const Manifest& m : l) {
      // Filtering the catalogue settles order and repeats: ids b, a, b against a catalogue of a,
      // b, c select a, then b.
      if (std::find(module_ids.begin(), module_ids.end(), m.id) != module_ids.end()) {
        out.push_back(clone_manifest(m));
      }
    }
    return out;
  });

  std::vector<ScanResult> results;
  results.reserve(selected.size());
  for (const Manifest& manifest : selected) {
    const SteadyTime start = clock();
    ScanResult result;
    // A refused module keeps the default result apart from its id and name, and still passes
    // through the recording below.
    if (refused(manifest)) {
      result.module_id = manifest.id;
      result.module_name = manifest.name;
    } else {
      result = run_engine(ctx, manifest);
    }
    (void)record_module_meta(ctx, manifest.id, item_count(result), result.total_size,
                             whole_ms_between(start, clock()));
    results.push_back(std::move(result));
  }
  return results;
}

bool cancel_scan(std::string_view module_id) { return scan_cancel_registry().cancel(module_id); }

ScanResult run_scan_task(const platform::Context& ctx, const ProgressEmitter& emit,
                         const Manifest& manifest, const runtime::CancelFlag& flag,
                         const SteadyClock& clock) {
  // The context is declared before its installer, so it is destroyed after it and the thread never
  // keeps a dangling sink.
  ScanProgressContext context(emit, manifest.id, manifest.name, flag, clock);
  ScopedScanProgress installed(context);
  return run_engine(ctx, manifest);
}

runtime::CancelRegistry& scan_cancel_registry() {
  // Built on the first call; C++ makes that initialisation happen once even when several threads
  // arrive together.
  static runtime::CancelRegistry registry;
  return registry;
}

void register_scan_cancel(const std::string& module_id, const runtime::CancelFlag& flag) {
  scan_cancel_registry().insert(module_id, flag);
}

void unregister_scan_cancel(std::string_view module_id, const runtime::CancelFlag& flag) {
  (void)scan_cancel_registry().remove_if_same(module_id, flag);
}

}  // namespace corvantix
