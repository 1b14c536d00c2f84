#pragma once
// The user's own modules: saving one from the JSON text the front-end sends, and
// showing their folder.
#include <string>
#include <string_view>

#include "core/result.h"
#include "modules/catalogue_host.h"
#include "modules/manifest_list.h"
#include "platform/context.h"

namespace corvantix {

// ASCII letters, digits, "_" and "-" stay, every other character becomes "-", then
// dashes are cut from both ends. Letter case is kept.
std::string sanitize_module_id(std::string_view id);

// Stores `manifest_json` as "manifest.json" in the user folder named by the sanitised
// id (keys sorted at every level, two-space indentation, the id as written), reloads
// the catalogue and answers the file's path. `powershell_allowed` is the switch of
// the settings push. The catalogue is left as it was on every error.
Result<std::string> save_user_module(ManifestList& manifests, const platform::Context& ctx,
                                     const CatalogueHost& host, std::string_view manifest_json,
                                     bool powershell_allowed);

// Creates the user module folder when missing, shows it in Explorer (started by its
// full path below the Windows folder, not awaited; a failed start is ignored) and
// answers its path.
Result<std::string> open_modules_folder(const platform::Context& ctx);

}  // namespace corvantix
