/*
 * Appends a fixed folder name to the local application-data path, or passes on that it is
 * unresolved.
 */
#include "shell/data_dir.h"

#include "core/winpath.h"

namespace corvantix {

std::optional<std::string> data_dir(const platform::Context& ctx) {
  auto local = ctx.folders->path(platform::KnownFolder::LocalAppData);
  if (!local) return std::nullopt;
  return winpath::join(*local, "Corvantix");
}

}  // namespace corvantix
