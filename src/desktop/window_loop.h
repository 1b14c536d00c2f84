#pragma once
// The desktop shell's event loop with the window "main", for the build's platform: the
// GTK window with WebKitGTK on Linux, a Win32 window with WebView2 on Windows. A loop
// that cannot show its window ends with an error that names what is missing (a display,
// the WebView2 loader or runtime); where nobody sees standard error, the Windows loop
// also tells the user in a message box.
#include <memory>

#include "app/event_loop.h"

namespace corvantix::desktop {

std::unique_ptr<app::EventLoop> make_window_loop();

}  // namespace corvantix::desktop
