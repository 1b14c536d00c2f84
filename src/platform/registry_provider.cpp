#include "platform/registry_provider.h"

#include "platform/provider_scripts.h"

namespace corvantix::platform {

std::string provider_change_script(ProviderChange change) {
  // -LiteralPath everywhere: with -Path a "*" in the key path (the all-files class) is a
  // wildcard that reaches the same key of every class. The parent and the leaf are cut
  // from the text, as Split-Path takes -Leaf only with -Path.
  switch (change) {
    case ProviderChange::add_legacy_disable:
      return std::string(legacy_disable_add_script());
    case ProviderChange::remove_legacy_disable:
      return std::string(legacy_disable_remove_script());
    case ProviderChange::prefix_underscore:
      return std::string(underscore_prefix_script());
    case ProviderChange::drop_underscore:
      return std::string(underscore_drop_script());
  }
  return "";
}

}  // namespace corvantix::platform
