#pragma once
// What the test host answers to one request: the embedded page with the bridge script
// added, the script itself, and the WebSocket that carries the bridge. Every request
// needs the run's token: the first one brings it as "?token=..." and gets it back as
// an HttpOnly, SameSite=Strict cookie, every later one (the WebSocket too) must send
// that cookie. Anything else is refused with 403. The page's files and the script carry
// the window's content security policy (desktop/content_policy.h).
#include <string>
#include <string_view>

#include "embed/asset_table.h"
#include "testhost/http_message.h"

namespace corvantix::testhost {

inline constexpr std::string_view kTokenCookie = "corvantix-token";
inline constexpr std::string_view kBridgeScriptPath = "/__corvantix/bridge.js";

struct HostAccess {
  std::string token;   // this run's secret
  std::string origin;  // "http://127.0.0.1:PORT", the only origin whose page may connect
};

struct Routed {
  HttpResponse response;
  bool upgrade = false;  // the response is the 101 and the connection becomes the bridge
};

Routed route_request(const HttpRequest& request, const HostAccess& access,
                     const embed::AssetTable& assets);

// The page with the bridge script as an external script ahead of the page's own
// scripts, so the bridge object exists before the page's module runs.
std::string add_bridge_script(std::string_view html);

}  // namespace corvantix::testhost
