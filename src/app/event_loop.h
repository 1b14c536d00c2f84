#pragma once
// What a start mode hands the desktop shell, and the loop that runs the application.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/app_context.h"
#include "commands/app_state.h"
#include "commands/dispatch.h"
#include "core/result.h"
#include "runtime/outbound_queue.h"

namespace corvantix::app {

// How the set-up hook and the work it starts steer the running application.
class AppControl {
 public:
  virtual ~AppControl() = default;
  // Hides every window the application has; a window that refuses is skipped.
  virtual void hide_windows() = 0;
  // Ends the event loop, which then returns `code` as the process's exit code. The
  // first request wins.
  virtual void exit(int code) = 0;
};

// The opener, dialog and notification plugins are the desktop shell's own and are
// added by it.
struct ShellPlan {
  std::shared_ptr<AppState> state;  // managed state, handed to command handlers
  // Every command call of the page reaches it; a call it does not take is rejected as
  // an unknown command.
  commands::CommandHandler command_handler;
  // Called once while the application is built.
  std::function<void(std::shared_ptr<AppControl>)> setup;
  // Replies and events on their way to the page.
  std::shared_ptr<runtime::OutboundQueue> outbound;
};

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Builds the application from the plan and the context and runs it until an exit is
  // asked for; the exit code, or the shell's description of why it could not run.
  virtual Result<int> run(ShellPlan plan, AppContext context) = 0;
};

// A loop with no window at all: it calls the set-up hook and waits for the exit code.
class WindowlessLoop final : public EventLoop {
 public:
  Result<int> run(ShellPlan plan, AppContext context) override;
};

}  // namespace corvantix::app
