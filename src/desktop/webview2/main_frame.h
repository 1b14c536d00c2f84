#pragma once
// The Win32 window "main" without its content: class, size in logical pixels scaled to
// the monitor's DPI, the minimum size, the dark native frame, decorations on and off,
// and the window operations of the page's title bar. The web view is a child that the
// owner places at content_bounds() whenever `resized` is called. Lives on the thread
// that created it.
#include <windows.h>

#include <functional>
#include <memory>

#include "core/result.h"
#include "desktop/window_config.h"

namespace corvantix::desktop::webview2 {

inline constexpr const wchar_t* kMainWindowClass = L"CorvantixMainWindow";

// Logical pixels at 96 DPI to device pixels at `dpi`.
int scale_for_dpi(int logical, UINT dpi);

// Per-monitor DPI awareness for the process (version 2 where Windows has it), before
// any window exists; true when the process is per-monitor aware afterwards.
bool enable_per_monitor_dpi_awareness();

class MainFrame {
 public:
  struct Events {
    std::function<void()> resized;    // the content area changed size
    std::function<void()> moved;      // the window moved on the screen
    std::function<void()> focused;    // the window got the keyboard focus
    std::function<void()> destroyed;  // the window is gone (closed by the user or close())
  };

  // Creates the window hidden, with its content area config.width x config.height
  // logical pixels at the window's DPI; show() shows it.
  static Result<std::unique_ptr<MainFrame>> create(const desktop::WindowConfig& config,
                                                   Events events);
  ~MainFrame();
  MainFrame(const MainFrame&) = delete;
  MainFrame& operator=(const MainFrame&) = delete;

  HWND hwnd() const { return window_; }
  UINT dpi() const { return dpi_; }
  bool decorated() const { return decorated_; }

  void show();  // shown and focused
  void hide();
  void minimize();
  void toggle_maximize();
  bool is_maximized() const;
  // Asks the window to close, as its close button would; it goes once the message is
  // handled.
  void close();
  // Lets the pointer move the window, as a press on a title bar would.
  void start_dragging();
  void set_decorations(bool on);

  // Where the web view goes, in client coordinates: the whole client area, less a thin
  // band at the edges of an undecorated, restored window, where the pointer resizes it.
  RECT content_bounds() const;

 private:
  MainFrame(const desktop::WindowConfig& config, Events events);
  static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  DWORD style() const;
  SIZE outer_size_for(int client_width, int client_height) const;
  LRESULT hit_test(LPARAM lparam) const;
  void apply_frame_attributes();

  desktop::WindowConfig config_;
  Events events_;
  HWND window_ = nullptr;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  bool decorated_ = true;
};

}  // namespace corvantix::desktop::webview2
