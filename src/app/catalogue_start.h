#pragma once
// What the module catalogue needs of the running program, filled in at start-up in
// every start mode: the executable's folder (a "modules" folder beside it is the
// built-in set), the current folder (the last-resort built-in folder lies below it)
// and an opener of registry keys for the `registryKey` conditions.
#include <memory>

#include "modules/catalogue_host.h"
#include "platform/context.h"
#include "platform/registry.h"
#include "platform/shell_identity.h"

namespace corvantix::app {

// The host over these ports; `registry` is kept alive by the opener. A folder that
// cannot be determined stays unset.
CatalogueHost make_catalogue_host(const platform::Context& ctx,
                                  const platform::ShellIdentity& shell,
                                  std::shared_ptr<const platform::Registry> registry);

// Installs the host over the process's own context, shell identity and registry.
void install_system_catalogue_host();

}  // namespace corvantix::app
