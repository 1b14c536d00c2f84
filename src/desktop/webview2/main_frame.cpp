#include "desktop/webview2/main_frame.h"

#include <dwmapi.h>
#include <windowsx.h>

#include <utility>

#include "platform/win32/os_error.h"
#include "platform/win32/wide.h"

namespace corvantix::desktop::webview2 {

// The Win32 helpers of the ports: wide strings, system errors, COM pointers.
using namespace platform::win32;

namespace {

// The dark theme's deepest background: what shows before the page paints and in the
// resize band of an undecorated window.
constexpr COLORREF kBackground = RGB(0x0b, 0x0d, 0x12);
// Logical pixels at the edges of an undecorated, restored window that resize it.
constexpr int kResizeBand = 4;

constexpr DWORD kDecoratedStyle = WS_OVERLAPPEDWINDOW;
// Still sizeable and with the system menu's commands (minimise, maximise, Alt+F4), but
// its frame is never drawn (WM_NCCALCSIZE gives the whole window to the client).
constexpr DWORD kUndecoratedStyle =
    WS_POPUP | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD kExStyle = WS_EX_APPWINDOW;

// Attribute 20 since Windows 10 20H1; 19 on the builds before it.
constexpr DWORD kDarkModeAttribute = 20;
constexpr DWORD kDarkModeAttributeBefore20H1 = 19;

bool register_main_class(WNDPROC proc) {
  static const bool registered = [proc] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    if (wc.hIcon == nullptr) wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = CreateSolidBrush(kBackground);
    wc.lpszClassName = kMainWindowClass;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

// The sizing frame's thickness at `dpi`, which a maximised window without a frame would
// otherwise push beyond the monitor.
int frame_thickness(UINT dpi) {
  return GetSystemMetricsForDpi(SM_CXFRAME, dpi) + GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
}

}  // namespace

int scale_for_dpi(int logical, UINT dpi) {
  return MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

bool enable_per_monitor_dpi_awareness() {
  if (!SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
    (void)SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
  }
  return GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()) ==
         DPI_AWARENESS_PER_MONITOR_AWARE;
}

MainFrame::MainFrame(const desktop::WindowConfig& config, Events events)
    : config_(config), events_(std::move(events)), decorated_(config.decorations) {}

Result<std::unique_ptr<MainFrame>> MainFrame::create(const desktop::WindowConfig& config,
                                                     Events events) {
  if (!register_main_class(&MainFrame::proc)) return last_os_error();
  std::unique_ptr<MainFrame> frame(new MainFrame(config, std::move(events)));
  frame->dpi_ = GetDpiForSystem();
  const SIZE outer = frame->outer_size_for(scale_for_dpi(config.width, frame->dpi_),
                                           scale_for_dpi(config.height, frame->dpi_));
  const std::wstring title = to_wide(config.title);
  // The system places the window; the frame is tied to it in WM_NCCREATE.
  HWND window = CreateWindowExW(kExStyle, kMainWindowClass, title.c_str(), frame->style(),
                                CW_USEDEFAULT, CW_USEDEFAULT, outer.cx, outer.cy, nullptr, nullptr,
                                GetModuleHandleW(nullptr), frame.get());
  if (window == nullptr) return last_os_error();
  // Placed on a monitor of another DPI than the system's: the same logical size there.
  const UINT placed = GetDpiForWindow(window);
  if (placed != 0 && placed != frame->dpi_) {
    frame->dpi_ = placed;
    const SIZE resized = frame->outer_size_for(scale_for_dpi(config.width, placed),
                                               scale_for_dpi(config.height, placed));
    SetWindowPos(window, nullptr, 0, 0, resized.cx, resized.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  frame->apply_frame_attributes();
  return frame;
}

MainFrame::~MainFrame() {
  if (window_ != nullptr) {
    events_ = {};
    DestroyWindow(window_);
  }
}

DWORD MainFrame::style() const { return decorated_ ? kDecoratedStyle : kUndecoratedStyle; }

SIZE MainFrame::outer_size_for(int client_width, int client_height) const {
  RECT r{0, 0, client_width, client_height};
  if (decorated_) AdjustWindowRectExForDpi(&r, style(), FALSE, kExStyle, dpi_);
  return {r.right - r.left, r.bottom - r.top};
}

void MainFrame::apply_frame_attributes() {
  // The native parts stay dark whatever the page's theme; older systems without the
  // attribute keep their light frame.
  const BOOL dark = config_.dark_theme ? TRUE : FALSE;
  if (FAILED(DwmSetWindowAttribute(window_, kDarkModeAttribute, &dark, sizeof dark))) {
    (void)DwmSetWindowAttribute(window_, kDarkModeAttributeBefore20H1, &dark, sizeof dark);
  }
  // No frame extended into the client area: an undecorated window gets no system shadow.
  const MARGINS none{0, 0, 0, 0};
  (void)DwmExtendFrameIntoClientArea(window_, &none);
}

void MainFrame::show() {
  if (window_ == nullptr) return;
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
}

void MainFrame::hide() {
  if (window_ != nullptr) ShowWindow(window_, SW_HIDE);
}

void MainFrame::minimize() {
  if (window_ != nullptr) ShowWindow(window_, SW_MINIMIZE);
}

void MainFrame::toggle_maximize() {
  if (window_ != nullptr) ShowWindow(window_, is_maximized() ? SW_RESTORE : SW_MAXIMIZE);
}

bool MainFrame::is_maximized() const { return window_ != nullptr && IsZoomed(window_); }

void MainFrame::close() {
  if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
}

void MainFrame::start_dragging() {
  if (window_ == nullptr) return;
  // The press happened in the web view; the system's move loop follows the button from
  // where the pointer is now until it is released.
  POINT at{};
  GetCursorPos(&at);
  ReleaseCapture();
  PostMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(at.x, at.y));
}

void MainFrame::set_decorations(bool on) {
  if (window_ == nullptr || on == decorated_) return;
  decorated_ = on;
  const LONG_PTR kept =
      GetWindowLongPtrW(window_, GWL_STYLE) & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  SetWindowLongPtrW(window_, GWL_STYLE, static_cast<LONG_PTR>(style()) | kept);
  // The outer size stays; the frame is recomputed (WM_NCCALCSIZE).
  SetWindowPos(window_, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  apply_frame_attributes();
  if (events_.resized) events_.resized();
}

RECT MainFrame::content_bounds() const {
  RECT r{};
  if (window_ == nullptr) return r;
  GetClientRect(window_, &r);
  if (!decorated_ && !is_maximized()) {
    const int band = scale_for_dpi(kResizeBand, dpi_);
    InflateRect(&r, -band, -band);
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
  }
  return r;
}

LRESULT MainFrame::hit_test(LPARAM lparam) const {
  POINT at{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  RECT r{};
  GetWindowRect(window_, &r);
  if (is_maximized()) return HTCLIENT;
  const int band = scale_for_dpi(kResizeBand, dpi_);
  const bool left = at.x < r.left + band;
  const bool right = at.x >= r.right - band;
  const bool top = at.y < r.top + band;
  const bool bottom = at.y >= r.bottom - band;
  if (top && left) return HTTOPLEFT;
  if (top && right) return HTTOPRIGHT;
  if (bottom && left) return HTBOTTOMLEFT;
  if (bottom && right) return HTBOTTOMRIGHT;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  if (top) return HTTOP;
  if (bottom) return HTBOTTOM;
  return HTCLIENT;
}

LRESULT CALLBACK MainFrame::proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* frame = static_cast<MainFrame*>(create->lpCreateParams);
    frame->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(frame));
  }
  auto* frame = reinterpret_cast<MainFrame*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (frame == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return frame->handle(message, wparam, lparam);
}

LRESULT MainFrame::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      const SIZE least = outer_size_for(scale_for_dpi(config_.min_width, dpi_),
                                        scale_for_dpi(config_.min_height, dpi_));
      info->ptMinTrackSize = {least.cx, least.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      // Moved to a monitor of another scale: the system's suggested rectangle keeps the
      // logical size.
      dpi_ = HIWORD(wparam);
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_NCCALCSIZE:
      if (!decorated_ && wparam == TRUE) {
        if (is_maximized()) {
          auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam);
          const int inset = frame_thickness(dpi_);
          InflateRect(&params->rgrc[0], -inset, -inset);
        }
        return 0;
      }
      break;
    case WM_NCHITTEST:
      if (!decorated_) return hit_test(lparam);
      break;
    case WM_SIZE:
      if (events_.resized) events_.resized();
      return 0;
    case WM_MOVE:
      if (events_.moved) events_.moved();
      return 0;
    case WM_SETFOCUS:
      if (events_.focused) events_.focused();
      return 0;
    case WM_DESTROY: {
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      window_ = nullptr;
      std::function<void()> destroyed = std::exchange(events_.destroyed, nullptr);
      events_ = {};
      if (destroyed) destroyed();
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace corvantix::desktop::webview2
