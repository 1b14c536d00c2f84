#pragma once
// What the window does with a navigation request: the page stays on the app's origin,
// and links to the outside go to the system's default handler (within the opener's
// scope) instead of replacing the page.
#include <string_view>

#include "desktop/app_origin.h"

namespace corvantix::desktop {

enum class NavigationKind {
  load,        // a load that no click asked for (a script, a redirect, a frame)
  link,        // the user followed a link
  new_window,  // the page asked for another window (target="_blank", window.open)
};

enum class NavigationVerdict { allow, open_externally, refuse };

// `origin` is the page's origin in the web view that asks (app_origin.h).
NavigationVerdict navigation_verdict(std::string_view uri, NavigationKind kind,
                                     std::string_view origin = kAppOrigin);

}  // namespace corvantix::desktop
