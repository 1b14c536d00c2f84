/*
 * Loads the module catalogue into the shared list, hands out copies of it and supplies default
 * actions for modules that list none.
 */
#include "modules/catalogue.h"

#include "modules/module_loader.h"

namespace corvantix {

std::vector<ModuleAction> module_actions(const Manifest& manifest) {
  if (!manifest.actions.empty()) return manifest.actions;
  if (manifest.engine == EngineKind::powershell) return {};
  return {
      {"scan", "Scan only", "Report items but do not delete anything.", CleanLevel::off},
      {"clean-all", "Clean all returned items", "Recycle every item the scan returned.",
       CleanLevel::all},
  };
}

Manifest clone_manifest(const Manifest& manifest) { return manifest; }

void reload_modules(ManifestList& manifests, const platform::Context& ctx,
                    const CatalogueHost& host) {
  // Loaded into a local list first, so readers keep the old catalogue until the new one is
  // complete, and a load that throws leaves it in place.
  std::vector<Manifest> fresh = load_all_modules(ctx, host);
  manifests.replace(std::move(fresh));
}

std::vector<Manifest> list_modules(ManifestList& manifests, const platform::Context& ctx,
                                   const CatalogueHost& host) {
  const bool empty = manifests.read([](const std::vector<Manifest>& l) { return l.empty(); });
  // A load that finds no modules leaves the list empty, so the next call loads again.
  if (empty) reload_modules(manifests, ctx, host);
  return manifests.snapshot();
}

std::vector<Manifest> refresh_modules(ManifestList& manifests, const platform::Context& ctx,
                                      const CatalogueHost& host) {
  reload_modules(manifests, ctx, host);
  return manifests.snapshot();
}

}  // namespace corvantix
