#pragma once
// The content security policy sent with every file of the page. The page needs nothing
// but its own files (and data: images), so anything injected into it cannot load or run
// code from elsewhere, and inline scripts and styles do not run at all.
#include <string_view>

namespace corvantix::desktop {

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "font-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'self'; "
    "form-action 'none'; frame-ancestors 'none'";

}  // namespace corvantix::desktop
