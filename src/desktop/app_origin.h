#pragma once
// Where the page lives: one fixed origin per web view, so the origin (and with it the
// web view's local storage) is the same on every start. WebKitGTK serves the page under
// the shell's own URI scheme; WebView2 under an http host name below "localhost", which
// never reaches a network (the window answers every request to it itself, and the name
// resolves to this machine only).
#include <string>
#include <string_view>

namespace corvantix::desktop {

inline constexpr std::string_view kAppScheme = "corvantix";
inline constexpr std::string_view kAppOrigin = "corvantix://localhost";
inline constexpr std::string_view kWebView2Origin = "http://corvantix.localhost";

// `page` is a path below the embedded files' root ("index.html", "/assets/x.js").
std::string app_url(std::string_view page, std::string_view origin = kAppOrigin);

// True for the origin itself and every path below it; a different host, a port, user
// information or another scheme is not the app.
bool is_app_url(std::string_view uri, std::string_view origin = kAppOrigin);

}  // namespace corvantix::desktop
