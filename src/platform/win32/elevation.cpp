// The elevated launch on Windows: Windows PowerShell by its full path runs the launch
// script, whose Start-Process -Verb RunAs shows the UAC prompt.
#include "platform/elevation.h"

namespace corvantix::platform {

namespace {

class Win32Elevation final : public Elevation {
 public:
  explicit Win32Elevation(const Context& ctx) : ctx_(ctx) {}

  std::optional<bool> known_elevation() const override { return std::nullopt; }

  Status launch(const ElevatedLaunch& launch, const LineHandler& on_line) const override {
    ProcessSpec spec;
    spec.program = ctx_.processes->system_program("WindowsPowerShell\\v1.0\\powershell.exe");
    spec.args = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                 "Bypass",     "-Command",        launch.windows_script};
    spec.working_dir = ctx_.env->get("SystemRoot").value_or("C:\\Windows");
    auto child = ctx_.processes->start(spec, on_line, nullptr);
    if (!child) return make_error(child.error());
    (*child)->wait();
    return Status::success();
  }

 private:
  const Context& ctx_;
};

}  // namespace

std::unique_ptr<Elevation> make_elevation(const Context& ctx) {
  return std::make_unique<Win32Elevation>(ctx);
}

}  // namespace corvantix::platform
