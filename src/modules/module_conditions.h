#pragma once
// Applicability conditions of a module (`when`): a module whose condition does not
// hold is left out of the catalogue.
#include "modules/catalogue_host.h"
#include "modules/manifest.h"
#include "platform/context.h"

namespace corvantix {

// True without a `when`. Otherwise "pathExists", "registryKey" and "processRunning"
// are tested in this order, each only when set; the first that fails decides. Every
// failure to test (an unreadable path, an unknown hive, tasklist not starting) counts
// as a condition that does not hold.
bool evaluate_when(const platform::Context& ctx, const CatalogueHost& host,
                   const Manifest& manifest);

}  // namespace corvantix
