#pragma once
// Serves the embedded front-end files to the web view under the app's own scheme.
#include <webkit2/webkit2.h>

namespace corvantix::desktop::gtk {

// Registers the scheme with `context` as secure (a secure context: the clipboard and
// storage work as on https) and CORS-enabled (the page's module script is fetched in
// CORS mode). Every answer carries the content security policy.
void register_asset_scheme(WebKitWebContext* context);

}  // namespace corvantix::desktop::gtk
