#include "app/window_mode.h"

#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

#include "app/app_state.h"
#include "app/catalogue_start.h"
#include "app/context_thread.h"
#include "app/event_loop.h"
#include "app/start_services.h"
#include "commands/command_table.h"
#include "commands/dispatch.h"
#include "desktop/window_loop.h"
#include "identity/app_user_model_id.h"
#include "identity/aumid_shortcut.h"
#include "platform/context.h"
#include "runtime/runtime.h"
#include "shell/headless_log.h"
#include "shell/panic.h"
#include "shell/panic_log_hook.h"

namespace corvantix::app {

namespace {

// Not awaited; a thread that cannot be created ends the start as a crash.
void start_one_shot(void (*work)()) {
  try {
    std::thread(work).detach();
  } catch (const std::system_error& e) {
    panic(std::string("failed to spawn thread: ") + e.what());
  }
}

}  // namespace

int window_main() {
  identity::set_app_user_model_id();
  identity::ensure_aumid_shortcut();
  auto state = std::make_shared<AppState>();
  install_system_catalogue_host();
  register_forensic_collectors();
  start_one_shot(clean_stale_update_downloads);
  start_one_shot(resume_orphaned_sleepers);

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
