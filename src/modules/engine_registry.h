#pragma once
// The engine of modules whose engine is "registry": a walk from one key that reports
// the sub-keys it passes (optionally only the old ones) or the values whose name or
// data match the rule's patterns. It only reads the registry.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "modules/manifest.h"
#include "modules/scan_item.h"
#include "platform/context.h"
#include "platform/registry.h"

namespace corvantix {

// The walk stops once this much time has passed since the engine started.
inline constexpr std::chrono::milliseconds kRegistryWalkBudget{3000};

struct RegistryEngineHooks {
  // Time since the engine started; empty: the steady clock.
  std::function<std::chrono::milliseconds()> elapsed;
  // Receives each diagnostic message; empty: a "[corvantix] " line on standard error.
  std::function<void(std::string_view message)> diagnostic;
};

// Never fails: no rule, an unknown hive or a root key that cannot be opened give no
// items, and keys or values that cannot be read are left out. A pattern that does not
// compile gives no items and one diagnostic. Items come in walk order (not sorted); it
// emits no progress and does not look at the cancel flag.
ScanResult run_registry_engine(const platform::Context& ctx, const platform::Registry& registry,
                               const Manifest& manifest, const RegistryEngineHooks& hooks = {});

// The same over the registry of this build (make_system_registry()).
ScanResult run_registry_engine(const platform::Context& ctx, const Manifest& manifest);

// A value's data as the data pattern sees it: texts decoded (trailing NULs dropped, the
// NULs between the texts of a list as line feeds), 4-byte DWORDs and 8-byte QWORDs in
// decimal, anything else as lower-case hex of its first 4096 bytes.
std::string registry_data_text(const platform::RegistryValue& value);

}  // namespace corvantix
