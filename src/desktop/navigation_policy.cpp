#include "desktop/navigation_policy.h"

#include "desktop/app_origin.h"
#include "desktop/opener_scope.h"

namespace corvantix::desktop {

NavigationVerdict navigation_verdict(std::string_view uri, NavigationKind kind,
                                     std::string_view origin) {
  if (is_app_url(uri, origin)) {
    // The application has exactly one window.
    return kind == NavigationKind::new_window ? NavigationVerdict::refuse
                                              : NavigationVerdict::allow;
  }
  // Only something the user clicked leaves the window; a script cannot open addresses
  // by navigating.
  if (kind != NavigationKind::load && url_in_opener_scope(uri)) {
    return NavigationVerdict::open_externally;
  }
  return NavigationVerdict::refuse;
}

}  // namespace corvantix::desktop
