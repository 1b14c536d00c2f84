#pragma once
// From a module's engine kind to the engine that scans it, on the calling thread.
#include "modules/manifest.h"
#include "modules/scan_item.h"
#include "platform/context.h"

namespace corvantix {

// Never fails. The path-rule and discover engines run here; the PowerShell, registry,
// duplicates and content engines are not part of this build yet, and a module of one
// of them gets what an engine with nothing to run returns: its id and name, no items,
// total 0, elapsed 0.
ScanResult run_engine(const platform::Context& ctx, const Manifest& manifest);

}  // namespace corvantix
