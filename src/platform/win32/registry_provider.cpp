// Registry provider port: one Windows PowerShell script per change, the key path in the
// child's environment.
#include "platform/registry_provider.h"

#include "core/text.h"

namespace corvantix::platform {

namespace {

class PowerShellRegistryProvider final : public RegistryProvider {
 public:
  // Keeps a reference, so the context must outlive this object.
  explicit PowerShellRegistryProvider(const Context& ctx) : ctx_(ctx) {}

  Status apply(ProviderChange change, std::string_view key_path) const override {
    PowerShellRequest request;
    request.flavor = PowerShellFlavor::Windows;
    request.args = {"-Command", provider_change_script(change)};
    // Passing the path as a variable keeps it out of the script text, where quotes or dollar signs
    // in a key name would be parsed as PowerShell.
    request.env = {{std::string(kProviderKeyVariable), std::string(key_path)}};
    auto ran = ctx_.powershell->run(request);
    if (!ran) return make_error(ran.error());
    // The script ran but reported failure; its error output becomes the message.
    if (ran->exit_code != 0) return make_error(utf8_lossy(ran->err));
    return Status::success();
  }

 private:
  const Context& ctx_;
};

}  // namespace

std::unique_ptr<RegistryProvider> make_system_registry_provider(const Context& ctx) {
  return std::make_unique<PowerShellRegistryProvider>(ctx);
}

}  // namespace corvantix::platform
