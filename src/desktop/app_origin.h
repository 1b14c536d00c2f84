#pragma once
// Where the page lives: the shell's own URI scheme, one fixed host, so the origin (and
// with it the web view's local storage) is the same on every start.
#include <string>
#include <string_view>

namespace corvantix::desktop {

inline constexpr std::string_view kAppScheme = "corvantix";
inline constexpr std::string_view kAppOrigin = "corvantix://localhost";

// `page` is a path below the embedded files' root ("index.html", "/assets/x.js").
std::string app_url(std::string_view page);

// True for the app's origin itself and every path below it; a different host, a port,
// user information or another scheme is not the app.
bool is_app_url(std::string_view uri);

}  // namespace corvantix::desktop
