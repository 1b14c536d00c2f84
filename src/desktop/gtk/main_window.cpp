/*
 * Builds the window and its web view, then carries text between the page and the back-end. A page
 * message enters at on_script_message and goes through receive to the page handler; the pump
 * empties the outbound queue and hands each text to deliver, which runs it as script in the page.
 * Navigation requests are judged in on_decide_policy. Whether the user or the destructor ends the
 * window, on_destroy nulls window_ and view_, and the window operations test these pointers, so
 * they can still be called afterwards.
 */
#include "desktop/gtk/main_window.h"

#include <cstdio>
#include <utility>

#include "desktop/app_origin.h"
#include "desktop/bridge_protocol.h"
#include "desktop/command_routing.h"
#include "desktop/framework_commands.h"
#include "desktop/gtk/asset_scheme.h"
#include "desktop/gtk/dialogs.h"
#include "desktop/gtk/gobject_ptr.h"
#include "desktop/navigation_policy.h"
#include "platform/linux/render_node.h"

namespace corvantix::desktop::gtk {

namespace {

// The signal detail and the registered handler must both use this name, or posted messages do not
// reach on_script_message.
constexpr const char* kMessageChannel = "corvantix";

// The decision type is tested first, so a clicked link that asks for a new window counts as
// new_window, not link. Whatever is neither, such as a reload or a script's navigation, counts as
// load.
desktop::NavigationKind kind_of(WebKitPolicyDecisionType type, WebKitNavigationAction* action) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return desktop::NavigationKind::new_window;
  }
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    return desktop::NavigationKind::link;
  }
  return desktop::NavigationKind::load;
}

}  // namespace

MainWindow::MainWindow(const desktop::WindowConfig& config, commands::CommandHandler application,
                       std::shared_ptr<runtime::OutboundQueue> outbound,
                       std::function<void()> on_destroyed)
    : outbound_(std::move(outbound)), on_destroyed_(std::move(on_destroyed)) {
  // The framework commands call back into this object, so the handler must not outlive it.
  page_handler_ =
      desktop::route_page_commands(std::move(application), desktop::framework_handler(*this));
  build_window(config);
  build_view();
  // Created before the page is loaded, since receive uses the pump to answer unreadable messages.
  // The callback holds a bare this, which is why the destructor stops the pump first.
  pump_ =
      std::make_unique<OutboundPump>(outbound_, [this](const std::string& text) { deliver(text); });
  const std::string start = desktop::app_url(config.page);
  webkit_web_view_load_uri(view_, start.c_str());
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

MainWindow::~MainWindow() {
  // Joins the pump's thread and ends deliveries while the view still exists.
  pump_.reset();
  if (window_ != nullptr) {
    // The destroy call below runs on_destroy at once; with the callback cleared, the owner is not
    // told about an end it caused itself.
    on_destroyed_ = nullptr;
    gtk_widget_destroy(window_);
  }
}

void MainWindow::build_window(const desktop::WindowConfig& config) {
  // This is a setting of the default screen, not of this one window.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
               config.dark_theme ? TRUE : FALSE, nullptr);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  const std::string title(config.title);
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  GdkGeometry hints{};
  // Only the minimum size counts, because GDK_HINT_MIN_SIZE is the only flag passed with the
  // hints.
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, config.resizable ? TRUE : FALSE);
  gtk_window_set_decorated(window, config.decorations ? TRUE : FALSE);
  gtk_window_set_position(window, config.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);

  // See-through only where a compositor can blend it; elsewhere the window stays opaque.
  GdkScreen* screen = gtk_widget_get_screen(window_);
  if (config.transparent && gdk_screen_is_composited(screen)) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
      // The visual must be chosen before the window is realized. The app-paintable flag also
      // records the outcome: build_view reads it to decide whether the page background is cleared
      // too.
      gtk_widget_set_visual(window_, visual);
      gtk_widget_set_app_paintable(window_, TRUE);
    }
  }

  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
}

// Needs window_ from build_window, both as the container and for its app-paintable flag. The
// content manager and settings are released here at the end; the view keeps its own references.
void MainWindow::build_view() {
  WebKitWebContext* context = webkit_web_context_get_default();
  register_asset_scheme(context);

  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  // The bridge exists before the page's own script runs; the page has no frames of its
  // own, so only the top document gets it.
  const std::string bridge = desktop::bridge_script(desktop::Transport::webkit);
  WebKitUserScript* script =
      webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  // The content manager holds its own reference, so the one from creation is given up.
  webkit_user_script_unref(script);
  const std::string signal = std::string("script-message-received::") + kMessageChannel;
  // Connected before the handler is registered, so no message can arrive without a listener.
  g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler(content.get(), kMessageChannel);

  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  // Without a GPU, accelerated compositing runs on a software GL: under a virtual
  // display the first complete screen took several times as long as drawn without it.
  if (!platform::linux_standin::has_render_node()) {
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
#ifndef NDEBUG
  // Developer tools follow the build type.
  webkit_settings_set_enable_developer_extras(settings.get(), TRUE);
#endif

  // The web context and content manager can only be given at construction, hence g_object_new. The
  // new view has a floating reference that the window takes over in gtk_container_add, so view_ is
  // a borrowed pointer.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", content.get(), "settings",
                                       settings.get(), nullptr));
  if (gtk_widget_get_app_paintable(window_)) {
    // Alpha 0 lets the see-through window show behind the page; an opaque view would cover it.
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  // In place before the constructor loads the start page, so that first navigation is judged as
  // well.
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
}

void MainWindow::receive(const std::string& text) {
  // The handler gets the queue for its answers. Only a failed status is answered here, directly
  // through the pump.
  Status handled = desktop::handle_page_message(text, page_handler_, outbound_);
  if (!handled) pump_->send(desktop::format_unreadable(handled.error()));
}

void MainWindow::deliver(const std::string& text) {
  // The main loop can still run a drain between the window's destruction and the pump's end; such
  // texts are dropped.
  if (view_ == nullptr) return;
  const std::string script = desktop::webkit_receive_script(text);
  // The null callback means that the script's result and errors are not collected.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The window is hidden but not destroyed, so on_destroyed_ does not run and a running main loop
// goes on.
void MainWindow::hide() {
  if (window_ != nullptr) gtk_widget_hide(window_);
}

void MainWindow::minimize() {
  if (window_ != nullptr) gtk_window_iconify(GTK_WINDOW(window_));
}

void MainWindow::toggle_maximize() {
  if (window_ == nullptr) return;
  if (is_maximized()) {
    gtk_window_unmaximize(GTK_WINDOW(window_));
  } else {
    gtk_window_maximize(GTK_WINDOW(window_));
  }
}

void MainWindow::close() {
  // Acts like the window manager's close button, so the end is reported through on_destroy as when
  // the user closes the window.
  if (window_ != nullptr) gtk_window_close(GTK_WINDOW(window_));
}

void MainWindow::start_dragging() {
  if (window_ == nullptr) return;
  // The press that asked for it happened in the web view; the move follows the pointer
  // from where it is now.
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return;
  gint x = 0;
  gint y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Button 1 is the primary button, and x and y are root window coordinates, as the move requires.
  gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, gtk_get_current_event_time());
}

bool MainWindow::is_maximized() {
  return window_ != nullptr && gtk_window_is_maximized(GTK_WINDOW(window_));
}

void MainWindow::set_decorations(bool on) {
  if (window_ != nullptr) gtk_window_set_decorated(GTK_WINDOW(window_), on ? TRUE : FALSE);
}

void MainWindow::open_dialog(const desktop::OpenDialogOptions& options,
                             runtime::ReplyHandle reply) {
  // After the window is gone the dialog is shown without a parent, and the reply is still handed
  // on to be answered.
  show_open_dialog(window_ ? GTK_WINDOW(window_) : nullptr, options, std::move(reply));
}

void MainWindow::save_dialog(const desktop::SaveDialogOptions& options,
                             runtime::ReplyHandle reply) {
  show_save_dialog(window_ ? GTK_WINDOW(window_) : nullptr, options, std::move(reply));
}

void MainWindow::message_dialog(const desktop::MessageDialogOptions& options,
                                runtime::ReplyHandle reply) {
  show_message_dialog(window_ ? GTK_WINDOW(window_) : nullptr, options, std::move(reply));
}

Status MainWindow::open_url(const std::string& url) {
  GError* raw = nullptr;
  const gboolean shown = gtk_show_uri_on_window(window_ ? GTK_WINDOW(window_) : nullptr,
                                                url.c_str(), GDK_CURRENT_TIME, &raw);
  // GLib writes the error through a plain pointer, so ownership is taken only after the call. A
  // failure that sets no error reads "no handler".
  GErrorPtr error(raw);
  if (shown) return Status::success();
  return make_error("could not open " + url + ": " + (error ? error->message : "no handler"));
}

void MainWindow::page_drawn() {
  std::fputs("[corvantix] page drawn\n", stdout);
  // Output to a pipe or file is buffered in blocks; without the flush a waiting reader might not
  // see the line until much later.
  std::fflush(stdout);
}

void MainWindow::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                   gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  // Borrowed from the result, so it is not released here, unlike the string copied out below.
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // The bridge posts text; anything else is answered like unreadable text.
  std::string text;
  if (jsc_value_is_string(value)) {
    GCharPtr chars(jsc_value_to_string(value));
    text = chars ? chars.get() : "";
  }
  window->receive(text);
}

// Returning TRUE tells WebKit the decision is made, so each verdict must use or ignore it. For
// example, a clicked mailto: link is of kind link and gets open_externally: the navigation is
// ignored and open_url takes the address. The same address set by a script is of kind load and is
// refused.
gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: WebKit's own handling
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri ? uri : "";
  switch (desktop::navigation_verdict(target, kind_of(type, action))) {
    case desktop::NavigationVerdict::allow:
      webkit_policy_decision_use(decision);
      break;
    case desktop::NavigationVerdict::open_externally:
      webkit_policy_decision_ignore(decision);
      // Like a page's open_url call; without a handler the link does nothing.
      (void)static_cast<MainWindow*>(self)->open_url(target);
      break;
    case desktop::NavigationVerdict::refuse:
      webkit_policy_decision_ignore(decision);
      break;
  }
  return TRUE;
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  // The pointers are cleared before the callback, so anything it calls on this object finds no
  // dead widgets.
  window->window_ = nullptr;
  window->view_ = nullptr;
  if (window->on_destroyed_) window->on_destroyed_();
}

}  // namespace corvantix::desktop::gtk
