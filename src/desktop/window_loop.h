#pragma once
// The desktop shell's event loop with the window "main", for the build's platform:
// the GTK window on Linux. Null where this build has no window.
#include <memory>

#include "app/event_loop.h"

namespace corvantix::desktop {

std::unique_ptr<app::EventLoop> make_window_loop();

}  // namespace corvantix::desktop
