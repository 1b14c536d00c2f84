/*
 * Embeds a WebView2 control in the main frame and connects its page to the application's commands.
 * start() begins an asynchronous chain: environment, controller, event handlers, outbound pump,
 * first navigation, and only then is the frame shown. Requests on the app's origin are answered
 * from embedded assets, page messages go through the command router, and replies come back through
 * the pump. Callbacks and deferred tasks hold a weak reference to alive_, so those arriving after
 * destruction do nothing. Failures after start() has returned go to the failure callback, which
 * runs at most once.
 */
#include "desktop/webview2/web_view_host.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <utility>

#include "desktop/app_origin.h"
#include "desktop/bridge_protocol.h"
#include "desktop/command_routing.h"
#include "desktop/content_policy.h"
#include "desktop/framework_commands.h"
#include "desktop/navigation_policy.h"
#include "desktop/webview2/dialogs.h"
#include "embed/asset_server.h"
#include "embed/frontend_assets.h"
#include "platform/win32/os_error.h"
#include "platform/win32/wide.h"

namespace corvantix::desktop::webview2 {

// The Win32 helpers of the ports: wide strings, system errors, COM pointers.
using namespace platform::win32;

namespace {

constexpr std::string_view kOrigin = desktop::kWebView2Origin;

// A WebView2 callback that runs `f` on the host while it exists and is ignored after.
template <class F>
auto guarded(const std::shared_ptr<WebViewHost*>& alive, F f) {
  // The weak pointer tracks a small shared cell with the host's address, not the host itself:
  // locking it shows that the host still exists but does not prolong its life. WebView2 gets S_OK
  // either way, so `f` has to report its errors through the host.
  return [weak = std::weak_ptr<WebViewHost*>(alive), f](auto... args) -> HRESULT {
    if (std::shared_ptr<WebViewHost*> self = weak.lock()) f(**self, args...);
    return S_OK;
  };
}

// A text that WebView2 allocated, freed once read.
std::string take_text(LPWSTR text) {
  // A pointer still null after a failed getter reads as an empty text, which is why callers start
  // from nullptr and can ignore the getter's result.
  if (text == nullptr) return {};
  std::string utf8 = from_wide(text);
  CoTaskMemFree(text);
  return utf8;
}

// The path of an address on the app's origin, without query and fragment.
std::string_view request_path(std::string_view uri) {
  // Cuts by length alone, so `uri` must begin with the origin; serve() calls this only after
  // is_app_url accepted the address. The origin followed by "/a.js?v=1#x" gives "/a.js". The
  // result points into the caller's string and must not outlive it.
  std::string_view rest = uri.substr(kOrigin.size());
  return rest.substr(0, rest.find_first_of("?#"));
}

}  // namespace

WebViewHost::WebViewHost(MainFrame& frame, ThreadTasks& tasks, commands::CommandHandler application,
                         std::shared_ptr<runtime::OutboundQueue> outbound,
                         std::function<void(std::string)> failed)
    : frame_(frame),
      tasks_(tasks),
      outbound_(std::move(outbound)),
      failed_(std::move(failed)),
      alive_(std::make_shared<WebViewHost*>(this)) {
  // Puts the application's handler and the host's own window, dialog and link commands behind one
  // handler, which receive() uses for each page message.
  page_handler_ =
      desktop::route_page_commands(std::move(application), desktop::framework_handler(*this));
}

WebViewHost::~WebViewHost() {
  // Shuts down while the host is still whole, since the pump's deliveries call back into it.
  // Dropping alive_ then turns callbacks and tasks that are still pending into no-ops.
  shut_down();
  alive_.reset();
  environment_.reset();
}

void WebViewHost::shut_down() {
  // The pump goes first: its destructor joins the thread and stops deliveries, so nothing is
  // posted to a view being closed. Close() comes before the references are released. A second
  // call, as from the destructor, finds the pointers null and does nothing.
  pump_.reset();
  if (controller_) controller_->Close();
  view_.reset();
  controller_.reset();
}

Status WebViewHost::start(const WebView2Loader& loader, const std::wstring& user_data_folder,
                          std::string start_url) {
  // Kept for on_controller(), which navigates long after this call has returned.
  start_url_ = std::move(start_url);
  auto done = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      guarded(alive_, [](WebViewHost& self, HRESULT hr, ICoreWebView2Environment* environment) {
        self.on_environment(hr, environment);
      }));
  const HRESULT hr = loader.create_environment(user_data_folder, done.get());
  // Covers only a failure to begin. Success here means that the request was accepted; later errors
  // arrive in on_environment() and go to the failure callback.
  if (FAILED(hr)) {
    return make_error("the Microsoft Edge WebView2 Runtime cannot be started: " + hresult_text(hr));
  }
  return Status::success();
}

void WebViewHost::on_environment(HRESULT hr, ICoreWebView2Environment* environment) {
  if (FAILED(hr) || environment == nullptr) {
    // A success code with a null pointer is a failure too; E_UNEXPECTED stands in so that the
    // message does not quote a success code.
    fail("the Microsoft Edge WebView2 Runtime cannot be started: " +
         hresult_text(FAILED(hr) ? hr : E_UNEXPECTED));
    return;
  }
  // The callback's argument is borrowed for the duration of the call. The host takes its own
  // reference because serve() needs the environment to build each response.
  environment_ = ComPtr<ICoreWebView2Environment>::share(environment);
  auto done = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      guarded(alive_, [](WebViewHost& self, HRESULT result, ICoreWebView2Controller* controller) {
        self.on_controller(result, controller);
      }));
  hr = environment_->CreateCoreWebView2Controller(frame_.hwnd(), done.get());
  if (FAILED(hr)) fail("the web view cannot be created: " + hresult_text(hr));
}

void WebViewHost::on_controller(HRESULT hr, ICoreWebView2Controller* controller) {
  if (FAILED(hr) || controller == nullptr) {
    fail("the web view cannot be created: " + hresult_text(FAILED(hr) ? hr : E_UNEXPECTED));
    return;
  }
  controller_ = ComPtr<ICoreWebView2Controller>::share(controller);
  hr = controller_->get_CoreWebView2(view_.put());
  if (FAILED(hr) || !view_) {
    fail("the web view cannot be created: " + hresult_text(FAILED(hr) ? hr : E_UNEXPECTED));
    return;
  }

  ComPtr<ICoreWebView2Settings> settings;
  // Optional: without the settings object the page still opens with the defaults. They are set
  // before Navigate because changed settings apply from the next navigation.
  if (SUCCEEDED(view_->get_Settings(settings.put())) && settings) {
    // No keyboard or wheel zoom; developer tools follow the build type.
    settings->put_IsZoomControlEnabled(FALSE);
#ifdef NDEBUG
    settings->put_AreDevToolsEnabled(FALSE);
#endif
  }
  // Where the page paints nothing the window's own dark background shows, also before
  // the first paint.
  if (ComPtr<ICoreWebView2Controller2> controller2 =
          controller_.query<ICoreWebView2Controller2>()) {
    // Alpha 0 makes the view's background transparent. A runtime without this interface gives a
    // null pointer, and the view keeps its default background.
    controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{0, 0, 0, 0});
  }

  // Handlers come before Navigate so that the first document already has its requests served, its
  // navigation checked and its messages received.
  Status attached = attach_handlers();
  if (!attached) {
    fail(attached.error());
    return;
  }
  // Created only now because its constructor starts the thread at once; messages produced earlier
  // wait in the queue until there is a view to take them. The plain `this` is enough, since
  // shut_down() destroys the pump and nothing is delivered after that.
  pump_ = std::make_unique<OutboundPump>(outbound_, tasks_,
                                         [this](const std::string& text) { deliver(text); });
  // Sized before it becomes visible. Resizes that came before the controller existed were ignored
  // by place(), so this call also makes up for them.
  place();
  controller_->put_IsVisible(TRUE);
  hr = view_->Navigate(to_wide(start_url_).c_str());
  if (FAILED(hr)) {
    fail("the web view cannot open the page: " + hresult_text(hr));
    return;
  }
  // The frame was created hidden and appears only once the navigation has been accepted, so a
  // failure in any step above leaves no empty window on the screen.
  frame_.show();
  focus();
}

Status WebViewHost::attach_handlers() {
  // One token is overwritten by each registration because no handler is removed singly; they go
  // with the view. Each step runs only if the one before succeeded, so `hr` at the end holds the
  // first error.
  EventRegistrationToken token{};
  const std::wstring filter = to_wide(std::string(kOrigin) + "/*");
  HRESULT hr =
      view_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  if (SUCCEEDED(hr)) {
    hr = view_->add_WebResourceRequested(
        make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
            guarded(alive_,
                    [](WebViewHost& self, ICoreWebView2*,
                       ICoreWebView2WebResourceRequestedEventArgs* args) { self.serve(args); }))
            .get(),
        &token);
  }
  // One handler object serves both events, as they pass the same argument type.
  auto navigation = make_handler<ICoreWebView2NavigationStartingEventHandler>(guarded(
      alive_, [](WebViewHost& self, ICoreWebView2*,
                 ICoreWebView2NavigationStartingEventArgs* args) { self.on_navigation(args); }));
  if (SUCCEEDED(hr)) hr = view_->add_NavigationStarting(navigation.get(), &token);
  // Frames are held to the same lock (the page has none of its own).
  if (SUCCEEDED(hr)) hr = view_->add_FrameNavigationStarting(navigation.get(), &token);
  if (SUCCEEDED(hr)) {
    hr = view_->add_NewWindowRequested(
        make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
            guarded(
                alive_,
                [](WebViewHost& self, ICoreWebView2*,
                   ICoreWebView2NewWindowRequestedEventArgs* args) { self.on_new_window(args); }))
            .get(),
        &token);
  }
  if (SUCCEEDED(hr)) {
    hr = view_->add_WebMessageReceived(
        make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
            guarded(alive_,
                    [](WebViewHost& self, ICoreWebView2*,
                       ICoreWebView2WebMessageReceivedEventArgs* args) { self.on_message(args); }))
            .get(),
        &token);
  }
  if (SUCCEEDED(hr)) {
    hr = view_->add_ProcessFailed(make_handler<ICoreWebView2ProcessFailedEventHandler>(
                                      guarded(alive_,
                                              [](WebViewHost& self, ICoreWebView2*,
                                                 ICoreWebView2ProcessFailedEventArgs* args) {
                                                self.on_process_failed(args);
                                              }))
                                      .get(),
                                  &token);
  }
  // The bridge exists before the page's own script runs, in every document it loads.
  if (SUCCEEDED(hr)) {
    const std::wstring bridge = to_wide(desktop::bridge_script(desktop::Transport::webview2));
    // Completes asynchronously: `hr` tells only whether the call was accepted. A later error
    // arrives in the callback, when attach_handlers() has already returned, and so goes through
    // fail().
    hr = view_->AddScriptToExecuteOnDocumentCreated(
        bridge.c_str(),
        make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            guarded(alive_,
                    [](WebViewHost& self, HRESULT result, LPCWSTR) {
                      if (FAILED(result)) {
                        self.fail("the web view cannot take the page's bridge: " +
                                  hresult_text(result));
                      }
                    }))
            .get());
  }
  if (FAILED(hr)) return make_error("the web view cannot be set up: " + hresult_text(hr));
  return Status::success();
}

void WebViewHost::serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return;
  LPWSTR raw_uri = nullptr;
  request->get_Uri(&raw_uri);
  const std::string uri = take_text(raw_uri);

  ComPtr<ICoreWebView2WebResourceResponse> response;
  // The filter names the origin; anything else that reaches here is not the app.
  Result<embed::ServedAsset> asset =
      desktop::is_app_url(uri, kOrigin)
          ? embed::serve_asset(embed::frontend_assets(), request_path(uri))
          : Result<embed::ServedAsset>(make_error("not the app's origin: " + uri));
  if (asset) {
    // SHCreateMemStream copies the bytes and returns a reference that the caller owns, hence adopt
    // rather than share.
    ComPtr<IStream> body =
        ComPtr<IStream>::adopt(SHCreateMemStream(reinterpret_cast<const BYTE*>(asset->bytes.data()),
                                                 static_cast<UINT>(asset->bytes.size())));
    // Header lines are separated by CRLF. The content policy goes out with each asset, so a
    // document served here is bound by it from its first byte.
    const std::wstring headers =
        to_wide("Content-Type: " + std::string(asset->media_type) +
                "\r\nContent-Security-Policy: " + std::string(desktop::kContentSecurityPolicy));
    environment_->CreateWebResourceResponse(body.get(), 200, L"OK", headers.c_str(),
                                            response.put());
  } else {
    // A local text is enough for the body, since the stream holds its own copy.
    const std::string text = asset.error();
    ComPtr<IStream> body = ComPtr<IStream>::adopt(SHCreateMemStream(
        reinterpret_cast<const BYTE*>(text.data()), static_cast<UINT>(text.size())));
    environment_->CreateWebResourceResponse(
        body.get(), 404, L"Not Found", L"Content-Type: text/plain; charset=utf-8", response.put());
  }
  // A response that could not be created is still null and is not set.
  if (response) args->put_Response(response.get());
}

void WebViewHost::on_navigation(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR raw_uri = nullptr;
  args->get_Uri(&raw_uri);
  const std::string uri = take_text(raw_uri);
  // Stays FALSE if the getter fails, so the navigation is then judged as a load, not as a link.
  BOOL clicked = FALSE;
  args->get_IsUserInitiated(&clicked);
  const desktop::NavigationKind kind =
      clicked ? desktop::NavigationKind::link : desktop::NavigationKind::load;
  switch (desktop::navigation_verdict(uri, kind, kOrigin)) {
    case desktop::NavigationVerdict::allow:
      break;
    case desktop::NavigationVerdict::open_externally:
      // Cancel has to be set before the handler returns. Opening the address is deferred with its
      // own copy of `uri`, so that the shell call, which may dispatch messages, does not run
      // inside a WebView2 event.
      args->put_Cancel(TRUE);
      // Like a page's open_url call; without a handler the link does nothing.
      later([this, uri] { (void)open_url(uri); });
      break;
    case desktop::NavigationVerdict::refuse:
      args->put_Cancel(TRUE);
      break;
  }
}

void WebViewHost::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  LPWSTR raw_uri = nullptr;
  args->get_Uri(&raw_uri);
  const std::string uri = take_text(raw_uri);
  // Handled without a new window: none opens, whatever the verdict.
  args->put_Handled(TRUE);
  // Even an `allow` verdict opens nothing here: only addresses for the external browser have an
  // effect.
  if (desktop::navigation_verdict(uri, desktop::NavigationKind::new_window, kOrigin) ==
      desktop::NavigationVerdict::open_externally) {
    later([this, uri] { (void)open_url(uri); });
  }
}

void WebViewHost::on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  // Only the app's own page speaks to the back-end.
  LPWSTR raw_source = nullptr;
  args->get_Source(&raw_source);
  if (!desktop::is_app_url(take_text(raw_source), kOrigin)) return;
  // The bridge posts text; anything else is answered like unreadable text.
  LPWSTR raw_text = nullptr;
  std::string text;
  if (SUCCEEDED(args->TryGetWebMessageAsString(&raw_text))) text = take_text(raw_text);
  receive(text);
}

void WebViewHost::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  args->get_ProcessFailedKind(&kind);
  // Once the browser process has ended, the controller and view cannot be used again, so this is
  // reported instead of reloaded. Kinds not named here, such as a GPU process exit, get no action;
  // WebView2 replaces those processes itself.
  if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    fail("the web view's browser process ended");
  } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED && view_) {
    // The page's process is gone; a new one loads the page again.
    view_->Reload();
  }
}

void WebViewHost::receive(const std::string& text) {
  Status handled = desktop::handle_page_message(text, page_handler_, outbound_);
  // Only unreadable text is answered here, directly through the pump. There is no pump before
  // on_controller() has created it or after shut_down(), and the answer is then dropped.
  if (!handled && pump_) pump_->send(desktop::format_unreadable(handled.error()));
}

void WebViewHost::deliver(const std::string& text) {
  // Sent as a string, not as JSON, so the page's script receives the text itself and has to parse
  // it.
  if (view_) view_->PostWebMessageAsString(to_wide(text).c_str());
}

void WebViewHost::fail(std::string text) {
  if (!failed_) return;
  // Emptied before the call, so a second failure is ignored, even one raised from inside the
  // callback. The local copy keeps the function alive while it runs, whatever the callback does to
  // the host.
  std::function<void(std::string)> failed = std::exchange(failed_, nullptr);
  failed(std::move(text));
}

void WebViewHost::later(std::function<void()> work) {
  // The check happens when the task runs, not when it is posted, which is what lets `work` capture
  // a plain `this`. Posted work starts from the message loop, after the current WebView2 event or
  // page command has returned.
  tasks_.post([weak = std::weak_ptr<WebViewHost*>(alive_), work = std::move(work)] {
    if (weak.lock()) work();
  });
}

void WebViewHost::place() {
  if (controller_) controller_->put_Bounds(frame_.content_bounds());
}

void WebViewHost::follow_move() {
  // WebView2 does not notice by itself that its parent moved; without this, its popups and
  // accessibility positions can stay at the old place.
  if (controller_) controller_->NotifyParentWindowPositionChanged();
}

void WebViewHost::focus() {
  if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void WebViewHost::minimize() { frame_.minimize(); }

void WebViewHost::toggle_maximize() { frame_.toggle_maximize(); }

// The frame only posts WM_CLOSE, so the page command that asked for this returns before the window
// is destroyed.
void WebViewHost::close() { frame_.close(); }

void WebViewHost::start_dragging() { frame_.start_dragging(); }

bool WebViewHost::is_maximized() { return frame_.is_maximized(); }

void WebViewHost::set_decorations(bool on) {
  frame_.set_decorations(on);
  // The resize band comes or goes with the decorations, so the view's bounds change although the
  // outer size does not. At 144 DPI an undecorated, restored window leaves 6 device pixels at each
  // edge (4 * 144 / 96), a decorated one none.
  place();
}

void WebViewHost::open_dialog(const desktop::OpenDialogOptions& options,
                              runtime::ReplyHandle reply) {
  // std::function needs a copyable callable, so the reply is held by a shared pointer and moved
  // out when the task runs, which happens once. `options` is captured by copy because the caller's
  // reference may be gone by then. Deferring keeps the dialog's modal loop out of the page message
  // handler.
  auto held = std::make_shared<runtime::ReplyHandle>(std::move(reply));
  later([this, options, held] { run_open_dialog(frame_.hwnd(), options, std::move(*held)); });
}

void WebViewHost::save_dialog(const desktop::SaveDialogOptions& options,
                              runtime::ReplyHandle reply) {
  auto held = std::make_shared<runtime::ReplyHandle>(std::move(reply));
  // If the host is gone when this task runs, no dialog opens and the reply handle is released with
  // the task.
  later([this, options, held] { run_save_dialog(frame_.hwnd(), options, std::move(*held)); });
}

void WebViewHost::message_dialog(const desktop::MessageDialogOptions& options,
                                 runtime::ReplyHandle reply) {
  auto held = std::make_shared<runtime::ReplyHandle>(std::move(reply));
  // The window handle is read when the dialog opens, not when the page asked for it.
  later([this, options, held] { run_message_dialog(frame_.hwnd(), options, std::move(*held)); });
}

Status WebViewHost::open_url(const std::string& url) {
  // Only called with addresses inside the opener's scope (framework_commands.h and the
  // navigation lock check first).
  const std::wstring target = to_wide(url);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOASYNC makes the call finish the launch before it returns, and NO_UI suppresses the system's
  // error box, because a failure is returned to the caller as a Status.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.hwnd = frame_.hwnd();
  info.lpVerb = L"open";
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    return make_error("could not open " + url + ": " + last_os_error().message);
  }
  return Status::success();
}

}  // namespace corvantix::desktop::webview2
