#pragma once
// From a module's engine kind to the engine that scans it, on the calling thread.
#include "modules/manifest.h"
#include "modules/scan_item.h"
#include "platform/context.h"

namespace corvantix {

// Never fails: every engine answers a result, with fewer items for whatever it could
// not read or run. The PowerShell engine runs without an action id (a pipeline step
// that names an action calls that engine itself) and over this build's PowerShell;
// the registry engine reads this build's registry. File items that the removal would
// refuse by path safety are left out (cleanup/offered_items.h).
ScanResult run_engine(const platform::Context& ctx, const Manifest& manifest);

}  // namespace corvantix
