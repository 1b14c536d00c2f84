// Toast port: Windows PowerShell (started by its full path below System32) loads the
// WinRT toast types and shows a two-line toast. The script is a fixed text; the
// identifier, the title and the text reach it only as environment variables and go
// into the toast's XML as text nodes, so nothing of them is ever read as script or
// markup.
#include "platform/toast.h"

#include "core/text.h"
#include "platform/powershell.h"
#include "platform/win32/ports.h"

namespace corvantix::platform {

namespace {

constexpr const char* kToastScript =
    "$ErrorActionPreference = 'Stop'; "
    "$manager = [Windows.UI.Notifications.ToastNotificationManager, Windows.UI.Notifications, "
    "ContentType = WindowsRuntime]; "
    "$xml = $manager::GetTemplateContent("
    "[Windows.UI.Notifications.ToastTemplateType]::ToastText02); "
    "$lines = $xml.GetElementsByTagName('text'); "
    "[void]$lines.Item(0).AppendChild($xml.CreateTextNode([string]$env:CORVANTIX_TOAST_TITLE)); "
    "[void]$lines.Item(1).AppendChild($xml.CreateTextNode([string]$env:CORVANTIX_TOAST_TEXT)); "
    "$toast = [Windows.UI.Notifications.ToastNotification]::new($xml); "
    "$manager::CreateToastNotifier([string]$env:CORVANTIX_TOAST_APP_ID).Show($toast)";

class PowerShellToasts final : public Toasts {
 public:
  PowerShellToasts() : powershell_(win32::make_powershell()) {}

  Status show(const std::string& app_id, const std::string& title,
              const std::string& text) const override {
    PowerShellRequest request;
    request.flavor = PowerShellFlavor::Windows;
    request.args = {"-Command", kToastScript};
    request.env = {{"CORVANTIX_TOAST_APP_ID", app_id},
                   {"CORVANTIX_TOAST_TITLE", title},
                   {"CORVANTIX_TOAST_TEXT", text}};
    auto output = powershell_->run(request);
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
