// Toast port: Windows PowerShell (started by its full path below System32) runs the
// toast script (platform/notification_scripts.h); the identifier, the title and the text
// reach it only as environment variables.
#include "platform/toast.h"

#include "core/text.h"
#include "platform/notification_scripts.h"
#include "platform/powershell.h"
#include "platform/win32/ports.h"

namespace corvantix::platform {

namespace {

class PowerShellToasts final : public Toasts {
 public:
  PowerShellToasts() : powershell_(win32::make_powershell()) {}

  Status show(const std::string& app_id, const std::string& title,
              const std::string& text) const override {
    auto output = powershell_->run(toast_request(app_id, title, text));
    if (!output) return make_error("PowerShell: " + output.error());
    if (output->exit_code != 0) {
      std::string reason = trim_unicode(utf8_lossy(output->err));
      if (reason.empty())
        reason = "PowerShell exited with code " + std::to_string(output->exit_code);
      return make_error(reason);
    }
    return Status::success();
  }

 private:
  std::unique_ptr<PowerShell> powershell_;
};

}  // namespace

std::unique_ptr<Toasts> make_system_toasts() { return std::make_unique<PowerShellToasts>(); }

}  // namespace corvantix::platform
