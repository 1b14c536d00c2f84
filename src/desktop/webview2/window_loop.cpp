// The window's event loop: a Win32 message loop with the window "main" and its WebView2
// content. What the web view needs is checked before any window exists, so a machine
// without it gets a clear failure instead of a blank window.
#include "desktop/window_loop.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "common/data_dir.h"
#include "core/winpath.h"
#include "desktop/app_origin.h"
#include "desktop/webview2/main_frame.h"
#include "desktop/webview2/thread_tasks.h"
#include "desktop/webview2/user_notice.h"
#include "desktop/webview2/web_view_host.h"
#include "desktop/webview2/webview2_loader.h"
#include "desktop/window_config.h"
#include "platform/context.h"
#include "platform/win32/com_ptr.h"
#include "platform/win32/wide.h"

namespace corvantix::desktop {

namespace {

using namespace platform::win32;
using namespace webview2;

// Steers the loop from any thread through the window thread's task window.
class Win32Control final : public app::AppControl {
 public:
  explicit Win32Control(ThreadTasks& tasks) : tasks_(tasks) {}

  void hide_windows() override {
    tasks_.post([this] {
      if (frame_ != nullptr) frame_->hide();
    });
  }

  void exit(int code) override {
    {
      std::lock_guard lock(mutex_);
      if (code_) return;
      code_ = code;
    }
    tasks_.post([] { PostQuitMessage(0); });
  }

  int code() {
    std::lock_guard lock(mutex_);
    return code_.value_or(0);
  }

  // Window thread only.
  void attach(MainFrame* frame) { frame_ = frame; }

 private:
  ThreadTasks& tasks_;
  std::mutex mutex_;
  std::optional<int> code_;
  MainFrame* frame_ = nullptr;
};

// The web view's profile (local storage among it) in the data folder; the web view's
// own default when that cannot be resolved.
std::wstring user_data_folder() {
  std::optional<std::string> data = data_dir(platform::system_context());
  return data ? to_wide(winpath::join(*data, "WebView2")) : std::wstring();
}

class Win32WindowLoop final : public app::EventLoop {
 public:
  Result<int> run(app::ShellPlan plan, app::AppContext context) override {
    (void)context;
    Result<int> code = run_window(std::move(plan));
    if (!code) tell_user_unless_console("Corvantix cannot open its window: " + code.error());
    return code;
  }

 private:
  static Result<int> run_window(app::ShellPlan plan) {
    enable_per_monitor_dpi_awareness();
    ComApartment apartment;
    if (FAILED(apartment.result())) {
      return make_error("COM cannot be started: " + hresult_text(apartment.result()));
    }
    Result<WebView2Loader> loader = WebView2Loader::load(program_folder());
    if (!loader) return std::move(loader).take_error();
    Result<std::string> runtime = loader->runtime_version();
    if (!runtime) return std::move(runtime).take_error();

    Result<std::unique_ptr<ThreadTasks>> tasks = ThreadTasks::create();
    if (!tasks) return make_error("the window cannot be created: " + tasks.error());
    auto control = std::make_shared<Win32Control>(**tasks);
    std::optional<std::string> failure;

    std::unique_ptr<WebViewHost> host;
    MainFrame::Events events;
    events.resized = [&host] {
      if (host) host->place();
    };
    events.moved = [&host] {
      if (host) host->follow_move();
    };
    events.focused = [&host] {
      if (host) host->focus();
    };
    // Closed by the user or the page: the web view goes before its parent window.
    events.destroyed = [&host, control] {
      if (host) host->shut_down();
      control->exit(0);
    };
    Result<std::unique_ptr<MainFrame>> frame = MainFrame::create(kMainWindow, std::move(events));
    if (!frame) return make_error("the window cannot be created: " + frame.error());
    control->attach(frame->get());

    host = std::make_unique<WebViewHost>(**frame, **tasks, plan.command_handler, plan.outbound,
                                         [&failure, &frame, control](std::string text) {
                                           failure = std::move(text);
                                           (*frame)->hide();
                                           control->exit(1);
                                         });
    Status started =
        host->start(*loader, user_data_folder(), app_url(kMainWindow.page, kWebView2Origin));
    if (!started) {
      host.reset();
      return make_error(started.error());
    }
    if (plan.setup) plan.setup(control);

    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    control->attach(nullptr);
    host.reset();
    frame->reset();
    if (failure) return make_error(*failure);
    return control->code();
  }
};

}  // namespace

std::unique_ptr<app::EventLoop> make_window_loop() { return std::make_unique<Win32WindowLoop>(); }

}  // namespace corvantix::desktop
