#include "platform/linux/linux_powershell.h"

#include <sys/stat.h>

#include "platform/linux/linux_process.h"
#include "platform/linux/standin.h"

namespace corvantix::platform::linux_standin {

namespace {

class StandinPowerShell final : public PowerShell {
 public:
  explicit StandinPowerShell(std::string host_root)
      : host_root_(host_root), launcher_(make_process_launcher(std::move(host_root))) {}

  Result<ProcessOutput> run(const PowerShellRequest& request) const override {
    if (request.flavor != PowerShellFlavor::Windows) return unavailable();
    ProcessSpec spec;
    spec.program = launcher_->system_program("WindowsPowerShell\\v1.0\\powershell.exe");
    // Looked at on every run, so a program put there later is found; one that is there
    // but cannot run gives the launcher's error, as on Windows.
    struct stat st {};
    const std::string host = to_host(host_root_, spec.program);
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return unavailable();
    spec.args = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass"};
    spec.args.insert(spec.args.end(), request.args.begin(), request.args.end());
    spec.env = request.env;
    return launcher_->run(spec);
  }

 private:
  static Result<ProcessOutput> unavailable() { return make_error("PowerShell cannot be started"); }

  std::string host_root_;
  std::unique_ptr<ProcessLauncher> launcher_;
};

}  // namespace

std::unique_ptr<PowerShell> make_powershell(std::string host_root) {
  return std::make_unique<StandinPowerShell>(std::move(host_root));
}

}  // namespace corvantix::platform::linux_standin
