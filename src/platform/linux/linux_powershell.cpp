#include "platform/linux/linux_powershell.h"

namespace corvantix::platform::linux_standin {

namespace {

class UnavailablePowerShell final : public PowerShell {
 public:
  Result<ProcessOutput> run(const PowerShellRequest&) const override {
    return make_error("PowerShell cannot be started");
  }
};

}  // namespace

std::unique_ptr<PowerShell> make_powershell() { return std::make_unique<UnavailablePowerShell>(); }

}  // namespace corvantix::platform::linux_standin
