#pragma once
// The module catalogue kept in the shell's list: loading it, copying modules out of it, and the
// actions each module offers.
#include <string>
#include <vector>

#include "modules/catalogue_host.h"
#include "modules/manifest.h"
#include "modules/manifest_list.h"
#include "platform/context.h"

namespace corvantix {

// The module's own actions when it lists any; else "scan" and "clean-all" for every
// engine but powershell; else none.
std::vector<ModuleAction> module_actions(const Manifest& manifest);

// A deep copy, `builtin` and `module_dir` included.
Manifest clone_manifest(const Manifest& manifest);

// Loads the catalogue anew (without holding the lock) and puts it in place.
void reload_modules(ManifestList& manifests, const platform::Context& ctx,
                    const CatalogueHost& host);

// The catalogue as the listing commands send it; `list_modules` loads it only when it
// is empty, `refresh_modules` always.
std::vector<Manifest> list_modules(ManifestList& manifests, const platform::Context& ctx,
                                   const CatalogueHost& host);
std::vector<Manifest> refresh_modules(ManifestList& manifests, const platform::Context& ctx,
                                      const CatalogueHost& host);

}  // namespace corvantix
