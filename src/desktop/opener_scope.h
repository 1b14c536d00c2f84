#pragma once
// Which addresses the page may hand to the system's default handler.
#include <string_view>

namespace corvantix::desktop {

// The opener's URL scope: "http://*", "https://*", "mailto:*" and "tel:*". The scheme
// is compared without regard to case, as URL schemes are; everything else (file:,
// javascript:, a custom scheme, a bare path) is out of scope.
bool url_in_opener_scope(std::string_view url);

}  // namespace corvantix::desktop
