/*
 * Asks the folder port on each call and keeps no path, so a changed answer counts from the next
 * call on.
 */
#include "common/data_dir.h"

#include "core/winpath.h"

namespace corvantix {

std::optional<std::string> data_dir(const platform::Context& ctx) {
  auto local = ctx.folders->path(platform::KnownFolder::LocalAppData);
  if (!local || local->empty()) return std::nullopt;
  return winpath::join(*local, "Corvantix");
}

std::string data_dir_or_fallback(const platform::Context& ctx) {
  // value_or takes its argument ready-made, so the fallback is built even when it is not used.
  return data_dir(ctx).value_or(winpath::join(".", "Corvantix"));
}

}  // namespace corvantix
