#pragma once
// The window "main": a GTK window holding the web view with the embedded page, the
// page's bridge to the back-end and the framework commands' window operations. Lives
// on the GTK main thread.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "commands/dispatch.h"
#include "core/result.h"
#include "desktop/gtk/outbound_pump.h"
#include "desktop/window_config.h"
#include "desktop/window_shell.h"
#include "runtime/outbound_queue.h"

namespace corvantix::desktop::gtk {

class MainWindow final : public desktop::WindowShell {
 public:
  // Needs GTK initialised. `application` takes the page's calls of application
  // commands; `on_destroyed` runs when the window goes (closed by the user or the page).
  MainWindow(const desktop::WindowConfig& config, commands::CommandHandler application,
             std::shared_ptr<runtime::OutboundQueue> outbound, std::function<void()> on_destroyed);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void hide();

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
  // Writes "[corvantix] page drawn" to standard output, which the start script waits for.
  void page_drawn() override;

 private:
  void build_window(const desktop::WindowConfig& config);
  void build_view();
  void receive(const std::string& text);
  void deliver(const std::string& text);

  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  GtkWidget* window_ = nullptr;  // owned by GTK as a toplevel; null once destroyed
  WebKitWebView* view_ = nullptr;
  std::shared_ptr<runtime::OutboundQueue> outbound_;
  commands::CommandHandler page_handler_;
  std::function<void()> on_destroyed_;
  // Last: it stops before the rest goes.
  std::unique_ptr<OutboundPump> pump_;
};

}  // namespace corvantix::desktop::gtk
