/*
 * Chooses the engine that scans a module and trims its result before handing it back. The
 * manifest's engine kind alone decides which engine runs, and that engine receives the manifest
 * whole. The result of whichever engine ran then passes through one shared filter, which is told
 * whether the scan has already looked at the files' attributes.
 */
#include "modules/engine_dispatch.h"

#include <optional>

#include "cleanup/offered_items.h"
#include "modules/engine_content.h"
#include "modules/engine_discover.h"
#include "modules/engine_duplicates.h"
#include "modules/engine_path_rules.h"
#include "modules/engine_powershell.h"
#include "modules/engine_registry.h"

namespace corvantix {

namespace {

ScanResult engine_result(const platform::Context& ctx, const Manifest& manifest) {
  switch (manifest.engine) {
    case EngineKind::json:
      return run_json_engine(ctx, manifest);
    case EngineKind::powershell:
      return run_powershell_module(ctx, manifest, std::nullopt);
    case EngineKind::registry:
      return run_registry_engine(ctx, manifest);
    case EngineKind::duplicates:
      return run_duplicates_engine(ctx, manifest);
    case EngineKind::content:
      return run_content_engine(ctx, manifest);
    case EngineKind::discover:
      return run_discover_engine(ctx, manifest);
  }
  // Not reached: the manifest reader knows these six kinds only.
  ScanResult result;
  // Even an empty result names its module, so the caller can tell whose it is.
  result.module_id = manifest.id;
  result.module_name = manifest.name;
  return result;
}

}  // namespace

ScanResult run_engine(const platform::Context& ctx, const Manifest& manifest) {
  // Held in a local rather than returned directly, because the filter below edits it in place.
  ScanResult result = engine_result(ctx, manifest);
  // The path rules read each file's attributes as they list it and offer no reparse point.
  cleanup::leave_out_refused_files(ctx, result,
                                   manifest.engine == EngineKind::json
                                       ? cleanup::OwnAttributes::read_by_scan
                                       : cleanup::OwnAttributes::unread);
  return result;
}

}  // namespace corvantix
