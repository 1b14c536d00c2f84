#include "modules/engine_dispatch.h"

#include "modules/engine_discover.h"
#include "modules/engine_path_rules.h"

namespace corvantix {

namespace {

ScanResult nothing_to_run(const Manifest& manifest) {
  ScanResult result;
  result.module_id = manifest.id;
  result.module_name = manifest.name;
  return result;
}

}  // namespace

ScanResult run_engine(const platform::Context& ctx, const Manifest& manifest) {
  switch (manifest.engine) {
    case EngineKind::json:
      return run_json_engine(ctx, manifest);
    case EngineKind::discover:
      return run_discover_engine(ctx, manifest);
    case EngineKind::powershell:
    case EngineKind::registry:
    case EngineKind::duplicates:
    case EngineKind::content:
      break;
  }
  return nothing_to_run(manifest);
}

}  // namespace corvantix
