#pragma once
// Registry provider port: the changes Windows makes through PowerShell's registry
// provider, named by a provider path ("Registry::HKEY_CLASSES_ROOT\..."). Win32 runs one
// short Windows PowerShell script per change, the path handed over in the environment
// variable CORVANTIX_KEY and always taken literally; the Linux stand-in makes the same
// change in the emulated registry.
#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/context.h"
#include "platform/registry.h"

namespace corvantix::platform {

enum class ProviderChange {
  add_legacy_disable,     // an empty text value "LegacyDisable", when the key exists
  remove_legacy_disable,  // that value gone, when the key exists
  prefix_underscore,      // the key renamed "_" + its name, unless the name begins with "_"
  drop_underscore,        // the key "_" + name (beside the path's key) renamed to name
};

inline constexpr std::string_view kProviderKeyVariable = "CORVANTIX_KEY";

// The script of a change. The key path is never part of the text: a name with a quote
// character of any kind, or with "*" or "[", stays a name.
std::string provider_change_script(ProviderChange change);

class RegistryProvider {
 public:
  virtual ~RegistryProvider() = default;
  // A key that does not exist is no error. The error is the system's text when the
  // change cannot be started, else what it wrote on standard error.
  virtual Status apply(ProviderChange change, std::string_view key_path) const = 0;
};

// Windows: the scripts through `ctx`'s PowerShell port; Linux: the system's emulated
// registry. `ctx` must outlive the object.
std::unique_ptr<RegistryProvider> make_system_registry_provider(const Context& ctx);

namespace linux_standin {
// Linux build only: the changes made in `registry`, which must outlive the object.
std::unique_ptr<RegistryProvider> make_emulated_registry_provider(const Registry& registry);
}  // namespace linux_standin

}  // namespace corvantix::platform
