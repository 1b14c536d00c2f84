#pragma once
// The application's one window, "main", as the shell creates it. Sizes are logical
// pixels. The window is placed by the system (never centred by the program) and is
// created shown and focused.
#include <string_view>

namespace corvantix::desktop {

struct WindowConfig {
  std::string_view label;
  std::string_view page;  // the embedded page the window opens
  std::string_view title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool center = false;
  bool resizable = true;
  bool decorations = true;  // the native title bar at start; the page switches it
  bool transparent = true;  // where nothing is painted, on a display that composites
  bool shadow = false;
  bool dark_theme = true;  // the native parts of the window, whatever the page's theme
  bool zoom_hotkeys = false;
};

inline constexpr WindowConfig kMainWindow = {
    .label = "main",
    .page = "index.html",
    .title = "Corvantix",
    .width = 1280,
    .height = 920,
    .min_width = 1024,
    .min_height = 760,
    .center = false,
    .resizable = true,
    .decorations = true,
    .transparent = true,
    .shadow = false,
    .dark_theme = true,
    .zoom_hotkeys = false,
};

}  // namespace corvantix::desktop
