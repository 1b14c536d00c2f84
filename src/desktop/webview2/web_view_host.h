#pragma once
// The web view of the window "main": a WebView2 controller filling the frame, the
// embedded page served on its own origin (WebResourceRequested), the navigation lock,
// the page's bridge (an injected script, WebMessageReceived in, PostWebMessageAsString
// out) and the framework commands' window operations. Lives on the window thread.
#include <functional>
#include <memory>
#include <string>

#include "commands/dispatch.h"
#include "core/result.h"
#include "desktop/webview2/main_frame.h"
#include "desktop/webview2/outbound_pump.h"
#include "desktop/webview2/thread_tasks.h"
#include "desktop/webview2/webview2_loader.h"
#include "desktop/window_shell.h"
#include "platform/win32/com_ptr.h"
#include "runtime/outbound_queue.h"

namespace corvantix::desktop::webview2 {

using platform::win32::ComPtr;

class WebViewHost final : public desktop::WindowShell {
 public:
  // `failed` is called (once, on the window thread) when the web view cannot be made or
  // its browser process ends: the window then has no content worth showing.
  WebViewHost(MainFrame& frame, ThreadTasks& tasks, commands::CommandHandler application,
              std::shared_ptr<runtime::OutboundQueue> outbound,
              std::function<void(std::string)> failed);
  ~WebViewHost() override;
  WebViewHost(const WebViewHost&) = delete;
  WebViewHost& operator=(const WebViewHost&) = delete;

  // Starts creating the environment, with its profile in `user_data_folder`; the rest
  // follows on the window thread, and the frame is shown once the controller is there.
  Status start(const WebView2Loader& loader, const std::wstring& user_data_folder,
               std::string start_url);
  void place();  // fits the web view to the frame's content area
  void focus();
  // Lets the web view place its pop-ups (menus, pickers) after the window moved.
  void follow_move();
  // Stops the deliveries and closes the web view; before the frame goes, and at the end.
  void shut_down();

  void minimize() override;
  void toggle_maximize() override;
  void close() override;
  void start_dragging() override;
  bool is_maximized() override;
  void set_decorations(bool on) override;
  void open_dialog(const desktop::OpenDialogOptions& options, runtime::ReplyHandle reply) override;
  void save_dialog(const desktop::SaveDialogOptions& options, runtime::ReplyHandle reply) override;
  void message_dialog(const desktop::MessageDialogOptions& options,
                      runtime::ReplyHandle reply) override;
  Status open_url(const std::string& url) override;
  // Nothing on Windows waits for the page's first screen.
  void page_drawn() override {}

 private:
  void on_environment(HRESULT hr, ICoreWebView2Environment* environment);
  void on_controller(HRESULT hr, ICoreWebView2Controller* controller);
  Status attach_handlers();
  void serve(ICoreWebView2WebResourceRequestedEventArgs* args);
  void on_navigation(ICoreWebView2NavigationStartingEventArgs* args);
  void on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
  void on_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  void on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  void receive(const std::string& text);
  void deliver(const std::string& text);
  void fail(std::string text);
  // Runs `work` on the window thread after the current callback has returned: modal
  // dialogs must not run inside a WebView2 event handler.
  void later(std::function<void()> work);

  MainFrame& frame_;
  ThreadTasks& tasks_;
  std::shared_ptr<runtime::OutboundQueue> outbound_;
  commands::CommandHandler page_handler_;
  std::function<void(std::string)> failed_;
  std::string start_url_;
  // Callbacks that arrive after the host is gone find this expired.
  std::shared_ptr<WebViewHost*> alive_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  // Last: it stops before the rest goes.
  std::unique_ptr<OutboundPump> pump_;
};

}  // namespace corvantix::desktop::webview2
