// The window loop of the programs that never open the window (the tests and the developer
// tools): they run the same start modes, so the window mode must link, and it answers why
// it cannot run instead of loading GTK and WebKitGTK into every process they start.
#include "core/result.h"
#include "desktop/window_loop.h"

namespace corvantix::desktop {

namespace {

class AbsentWindowLoop final : public app::EventLoop {
 public:
  Result<int> run(app::ShellPlan, app::AppContext) override {
    return make_error("this program has no window; the window is corvantix's own");
  }
};

}  // namespace

std::unique_ptr<app::EventLoop> make_window_loop() { return std::make_unique<AbsentWindowLoop>(); }

}  // namespace corvantix::desktop
