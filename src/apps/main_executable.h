#pragma once
// A guess at the main executable of one installed program: its icon, its uninstall
// commands, its install folder, its uninstaller's folder, a same-named folder under
// Program Files, and the search path, in that order.
#include <optional>
#include <string>
#include <string_view>

#include "apps/installed_app.h"
#include "platform/context.h"

namespace corvantix::apps {

// The path key of the executable found, or none. Paths that begin with two separators
// (UNC or device form) are never probed.
std::optional<std::string> find_main_executable(const platform::Context& ctx,
                                                const InstalledApp& app);

// The folder and two levels below it (`depth` 0 to 2), leaving out the folders of
// resources, locales and the like and never entering a link: the last executable whose
// name contains `key` in this folder, else the first result of a sub-folder, else the
// folder's only executable. As the folder spells it (not a path key).
std::optional<std::string> search_folder_for_exe(const platform::Context& ctx,
                                                 const std::string& folder, std::string_view key,
                                                 int depth);

// At least 4 bytes ending in ".exe", ignoring ASCII case.
bool has_exe_extension(std::string_view path);
// The file name begins with "unins" or is "setup.exe" or "msiexec.exe", ignoring ASCII case.
bool is_installer_name(std::string_view path);

}  // namespace corvantix::apps
