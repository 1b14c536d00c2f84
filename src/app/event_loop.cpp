/*
 * Runs the set-up hook on the calling thread, then blocks that thread until someone holding the
 * control asks for an exit.
 */
#include "app/event_loop.h"

namespace corvantix::app {

namespace {

class WindowlessControl final : public AppControl {
 public:
  void hide_windows() override {}

  void exit(int code) override {
    std::lock_guard lock(mutex_);
    if (!code_) code_ = code;
    done_.notify_all();
  }

  int wait() {
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so an exit requested during set-up is not lost.
    done_.wait(lock, [&] { return code_.has_value(); });
    return *code_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<int> code_;
};

}  // namespace

Result<int> WindowlessLoop::run(ShellPlan plan, AppContext context) {
  (void)context;
  auto control = std::make_shared<WindowlessControl>();
  if (plan.setup) plan.setup(control);
  return control->wait();
}

}  // namespace corvantix::app
