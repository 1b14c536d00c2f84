// The Windows build has no window yet: the web view it would need cannot be built here.
#include "desktop/window_loop.h"

namespace corvantix::desktop {

std::unique_ptr<app::EventLoop> make_window_loop() { return nullptr; }

}  // namespace corvantix::desktop
