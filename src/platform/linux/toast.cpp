// Toast stand-in: notify-send where the host has it, found on PATH and run by its full
// path; the texts go as argv entries of their own after "--", so a title that begins
// with "-" is shown, never read as an option.
#include "platform/toast.h"

#include "core/text.h"
#include "platform/linux/linux_process.h"
#include "platform/linux/standin.h"

namespace corvantix::platform {

namespace {

class NotifySendToasts final : public Toasts {
 public:
  NotifySendToasts()
      : launcher_(linux_standin::make_process_launcher(linux_standin::default_root())) {}

  Status show(const std::string& app_id, const std::string& title,
              const std::string& text) const override {
    auto program = launcher_->find_in_path("notify-send");
    if (!program) return make_error("notify-send was not found in PATH");
    ProcessSpec spec;
    spec.program = *program;
    spec.args = {"--app-name=" + app_id, "--", title, text};
    auto output = launcher_->run(spec);
    if (!output) return make_error("notify-send: " + output.error());
    if (output->exit_code != 0) {
      std::string reason = trim_unicode(utf8_lossy(output->err));
      return make_error("notify-send exited with code " + std::to_string(output->exit_code) +
                        (reason.empty() ? "" : ": " + reason));
    }
    return Status::success();
  }

 private:
  std::unique_ptr<ProcessLauncher> launcher_;
};

}  // namespace

std::unique_ptr<Toasts> make_system_toasts() { return std::make_unique<NotifySendToasts>(); }

}  // namespace corvantix::platform
