/*
 * Gathers the executable's folder, the current folder and a registry probe into one host value,
 * then installs it for the module catalogue. The two folders are looked up independently, so a
 * failed lookup leaves just its own field unset.
 */
#include "app/catalogue_start.h"

#include <string>
#include <utility>

#include "core/winpath.h"
#include "identity/system_shell.h"

namespace corvantix::app {

CatalogueHost make_catalogue_host(const platform::Context& ctx,
                                  const platform::ShellIdentity& shell,
                                  std::shared_ptr<const platform::Registry> registry) {
  CatalogueHost host;
  if (auto exe = shell.current_executable()) {
    std::string folder = winpath::parent(*exe);
    if (!folder.empty()) host.executable_dir = std::move(folder);
  }
  if (auto cwd = ctx.fs->current_directory()) host.current_dir = std::move(*cwd);
  // The closure owns a share of the registry, so it stays valid for as long as the host keeps the
  // opener. A null registry, an unknown hive name and a key that does not open all answer false.
  host.registry_key_opens = [registry = std::move(registry)](std::string_view hive,
                                                             std::string_view sub_key) {
    const auto root = platform::hive_from_name(hive);
    return registry && root && registry->open_key(*root, sub_key).ok();
  };
  return host;
}

void install_system_catalogue_host() {
  install_catalogue_host(make_catalogue_host(platform::system_context(), identity::system_shell(),
                                             platform::make_system_registry()));
}

}  // namespace corvantix::app
