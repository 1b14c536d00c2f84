// PowerShell port: Windows PowerShell by its full path, or pwsh from PATH (never in an
// elevated process, whose launcher finds nothing through PATH).
#include "platform/powershell.h"

#include "platform/win32/ports.h"

namespace corvantix::platform::win32 {

namespace {

class Win32PowerShell final : public PowerShell {
 public:
  Win32PowerShell() : launcher_(make_process_launcher()) {}

  Result<ProcessOutput> run(const PowerShellRequest& request) const override {
    ProcessSpec spec;
    if (request.flavor == PowerShellFlavor::Windows) {
      spec.program = launcher_->system_program("WindowsPowerShell\\v1.0\\powershell.exe");
    } else {
      auto pwsh = launcher_->find_in_path("pwsh.exe");
      if (!pwsh) return make_error("pwsh.exe was not found in PATH");
      spec.program = *pwsh;
    }
    spec.args = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass"};
    spec.args.insert(spec.args.end(), request.args.begin(), request.args.end());
    spec.env = request.env;
    return launcher_->run(spec);
  }

 private:
  std::unique_ptr<ProcessLauncher> launcher_;
};

}  // namespace

std::unique_ptr<PowerShell> make_powershell() { return std::make_unique<Win32PowerShell>(); }

}  // namespace corvantix::platform::win32
