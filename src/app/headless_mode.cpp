#include "app/headless_mode.h"

#include <cstdio>
#include <memory>

#include "app/catalogue_start.h"
#include "app/context_thread.h"
#include "app/event_loop.h"
#include "app/start_services.h"
#include "commands/app_state.h"
#include "common/headless_log.h"
#include "common/panic.h"
#include "common/panic_log_hook.h"
#include "core/winpath.h"
#include "identity/app_user_model_id.h"
#include "identity/aumid_shortcut.h"
#include "platform/context.h"
#include "platform/process_entry.h"
#include "runtime/runtime.h"

namespace corvantix::app {

namespace {

// Hides the windows and starts the run as a task; the run ends the loop with its code.
void headless_setup(const std::shared_ptr<AppControl>& app, runtime::Runtime& runtime,
                    runtime::EventSink events, const std::string& pipeline_id) {
  app->hide_windows();
  (void)runtime.spawn_job([app, &runtime, events, pipeline_id] {
    app->exit(run_headless_pipeline(runtime, events, pipeline_id));
  });
}

}  // namespace

std::string headless_start_line(const platform::LocalTime& now, std::string_view pipeline_id) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  return "[headless] " + std::string(stamp) + " starting run for pipeline '" +
         std::string(pipeline_id) + "'";
}

bool refuse_command(commands::CommandInvocation& invocation) {
  (void)invocation;
  return false;
}

int headless_main(const std::string& pipeline_id) {
  platform::detach_console();
  identity::set_app_user_model_id();
  identity::ensure_aumid_shortcut();

  platform::Context& ctx = platform::system_context();
  const std::string log_path = log_file_path(ctx);
  // Without the folder the log lines only reach standard error; the run goes on.
  (void)ctx.fs->create_directories(winpath::parent(log_path));
  // From here on crashes go to the log, not to standard error.
  install_panic_log_hook(log_path);

  // The start line first: whatever the set-up below runs into lands after it in the log.
  append_log_line(ctx, headless_start_line(ctx.clock->to_local(ctx.clock->now()), pipeline_id));
  auto state = std::make_shared<AppState>();
  install_system_catalogue_host();
  register_forensic_collectors();

  runtime::Runtime runtime;
  ShellPlan plan;
  plan.state = state;
  plan.command_handler = refuse_command;
  plan.outbound = std::make_shared<runtime::OutboundQueue>();
  // The run's events go to the (hidden) windows like those of any run.
  plan.setup = [&runtime, events = runtime::EventSink(plan.outbound),
                pipeline_id](std::shared_ptr<AppControl> app) {
    headless_setup(app, runtime, events, pipeline_id);
  };

  std::optional<AppContext> context = build_context(build_app_context);
  if (!context) return kCrashExitCode;

  WindowlessLoop loop;
  Result<int> code = loop.run(std::move(plan), std::move(*context));
  if (!code) panic("error while running headless pipeline: " + code.error());
  return *code;
}

}  // namespace corvantix::app
