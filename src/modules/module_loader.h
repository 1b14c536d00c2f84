#pragma once
// Reading the module folders and joining them into the catalogue.
#include <string>
#include <vector>

#include "modules/catalogue_host.h"
#include "modules/manifest.h"
#include "platform/context.h"

namespace corvantix {

// Every "manifest.json" in `dir`, its sub-folders and their sub-folders (links are
// not followed), in the order the folders list them, each with `builtin` set to the
// argument and `module_dir` to its folder. A manifest that cannot be read or parsed
// is left out with a diagnostic; nothing fails as a whole.
std::vector<Manifest> load_modules_from_dir(const platform::Context& ctx, const CatalogueHost& host,
                                            const std::string& dir, bool builtin);

// The built-in modules not replaced by a user module of the same id (exact letters),
// then the user modules, without those whose condition does not hold.
std::vector<Manifest> load_all_modules(const platform::Context& ctx, const CatalogueHost& host);

}  // namespace corvantix
