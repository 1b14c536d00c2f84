#include "app/window_mode.h"

#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "app/catalogue_start.h"
#include "app/context_thread.h"
#include "app/event_loop.h"
#include "app/start_services.h"
#include "commands/app_state.h"
#include "commands/command_table.h"
#include "commands/dispatch.h"
#include "common/headless_log.h"
#include "common/panic.h"
#include "common/panic_log_hook.h"
#include "desktop/window_loop.h"
#include "identity/app_user_model_id.h"
#include "identity/aumid_shortcut.h"
#include "platform/context.h"
#include "runtime/runtime.h"

namespace corvantix::app {

namespace {

// Start-up chores on threads of their own: the start never waits for them, but the
// window's end does. A chore still running when the process exits would otherwise use the
// system context while the exit destroys it (a crash at exit, seen when the window cannot
// open and the process ends at once). A thread that cannot be created ends the start as a
// crash.
class OneShots {
 public:
  OneShots() = default;
  OneShots(const OneShots&) = delete;
  OneShots& operator=(const OneShots&) = delete;
  ~OneShots() {
    for (std::thread& t : threads_) t.join();
  }

  void start(void (*work)()) {
    try {
      threads_.emplace_back(work);
    } catch (const std::system_error& e) {
      panic(std::string("failed to spawn thread: ") + e.what());
    }
  }

 private:
  std::vector<std::thread> threads_;
};

}  // namespace

int window_main() {
  identity::set_app_user_model_id();
  identity::ensure_aumid_shortcut();
  auto state = std::make_shared<AppState>();
  install_system_catalogue_host();
  register_forensic_collectors();
  OneShots chores;
  chores.start(clean_stale_update_downloads);
  chores.start(resume_orphaned_sleepers);

  platform::Context& ctx = platform::system_context();
  auto outbound = std::make_shared<runtime::OutboundQueue>();
  runtime::Runtime runtime;
  commands::Dispatcher dispatcher(commands::built_command_table(), state, runtime,
                                  runtime::EventSink(outbound), ctx);
  ShellPlan plan;
  plan.state = state;
  plan.command_handler = dispatcher.handler();
  plan.outbound = outbound;
  plan.setup = [state](std::shared_ptr<AppControl> control) {
    state->exit_request.attach([control](int code) { control->exit(code); });
  };

  std::optional<AppContext> context = build_context(build_app_context);
  if (!context) return kCrashExitCode;

  std::unique_ptr<EventLoop> loop = desktop::make_window_loop();
  Result<int> code = loop->run(std::move(plan), std::move(*context));
  if (!code) {
    // One line that names what is missing, on standard error and in the log (the
    // window's loop has told a user without a console itself).
    append_log_line(ctx, "error while running corvantix application: " + code.error());
    return kCrashExitCode;
  }
  return *code;
}

}  // namespace corvantix::app
