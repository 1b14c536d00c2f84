#pragma once
// The application's one window, "main", as the shell creates it. Sizes are logical
// pixels. The window is placed by the system (never centred by the program) and is
// created shown and focused. It has no system shadow and no keyboard zoom, which the
// GTK window and web view do not give unasked.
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
  bool dark_theme = true;   // the native parts of the window, whatever the page's theme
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
    .dark_theme = true,
};

}  // namespace corvantix::desktop
