/*
 * Decides the answer to one parsed request without touching the connection. The token check comes
 * first, then the method, then the path: the bridge socket, the bridge script, or an embedded
 * asset. The result carries a flag that is set only with the 101 answer, which tells the caller to
 * go on with WebSocket frames instead of closing.
 */
#include "testhost/routes.h"

#include <optional>
#include <utility>

#include "desktop/bridge_protocol.h"
#include "desktop/content_policy.h"
#include "embed/asset_server.h"
#include "testhost/websocket.h"

namespace corvantix::testhost {

namespace {

// Takes as long for every wrong guess of the same length.
bool same_secret(std::string_view a, std::string_view b) {
  // Two empty strings do not match either, so an empty token lets nobody in.
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Differences pile up in diff and the loop has no early exit: 'a' against 'b' gives 0x61 ^
    // 0x62 = 0x03, and later equal characters cannot clear those bits.
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

HttpResponse plain(int status, std::string text) {
  HttpResponse r;
  r.status = status;
  r.headers = {{"Content-Type", "text/plain; charset=utf-8"},
               {"Cache-Control", "no-store"},
               {"X-Content-Type-Options", "nosniff"}};
  r.body = std::move(text);
  return r;
}

// The page's files carry the window's own policy, so the page runs here as it runs there.
HttpResponse content(std::string_view media_type, std::string body) {
  HttpResponse r;
  r.headers = {{"Content-Type", std::string(media_type)},
               {"Cache-Control", "no-store"},
               {"X-Content-Type-Options", "nosniff"},
               {"Content-Security-Policy", std::string(desktop::kContentSecurityPolicy)}};
  r.body = std::move(body);
  return r;
}

// An ordinary answer, after which the connection does not become the bridge.
Routed answer(HttpResponse response) { return Routed{std::move(response), false}; }

bool has_cookie(const HttpRequest& request, const HostAccess& access) {
  const std::optional<std::string> cookie = cookie_value(request, kTokenCookie);
  return cookie && same_secret(*cookie, access.token);
}

// Reached only with a valid cookie. The origin is compared next, so a page of another origin gets
// 403 before any handshake header is looked at.
Routed upgrade_to_bridge(const HttpRequest& request, const HostAccess& access) {
  const std::string* origin = request.header("origin");
  if (origin == nullptr || *origin != access.origin) return answer(plain(403, "forbidden\n"));
  const std::string* upgrade = request.header("upgrade");
  const std::string* connection = request.header("connection");
  if (upgrade == nullptr || !header_has_token(*upgrade, "websocket") || connection == nullptr ||
      !header_has_token(*connection, "upgrade")) {
    HttpResponse r = plain(426, "WebSocket upgrade required\n");
    r.headers.emplace_back("Upgrade", "websocket");
    return answer(std::move(r));
  }
  // Only the key's length is checked: 16 bytes are five groups of three and one byte over, which
  // Base64 writes as 20 + 4 = 24 characters.
  const std::string* version = request.header("sec-websocket-version");
  const std::string* key = request.header("sec-websocket-key");
  // The key is 16 random bytes in Base64.
  if (version == nullptr || *version != "13" || key == nullptr || key->size() != 24) {
    HttpResponse r = plain(400, "bad WebSocket handshake\n");
    r.headers.emplace_back("Sec-WebSocket-Version", "13");
    return answer(std::move(r));
  }
  HttpResponse r;
  r.status = 101;
  // Connection is set here because format_http_response adds its own for the other statuses only.
  r.headers = {{"Upgrade", "websocket"},
               {"Connection", "Upgrade"},
               {"Sec-WebSocket-Accept", websocket_accept(*key)}};
  return Routed{std::move(r), true};
}

}  // namespace

// Inserts the tag before the first "<script", else before "</head>", else at the very start, so a
// page without either still gets it. The rest of the page is copied unchanged.
std::string add_bridge_script(std::string_view html) {
  const std::string tag = "<script src=\"" + std::string(kBridgeScriptPath) + "\"></script>";
  std::size_t at = html.find("<script");
  if (at == std::string_view::npos) at = html.find("</head>");
  if (at == std::string_view::npos) at = 0;
  std::string out(html.substr(0, at));
  out += tag;
  out += html.substr(at);
  return out;
}

Routed route_request(const HttpRequest& request, const HostAccess& access,
                     const embed::AssetTable& assets) {
  // Checked before the method and path, so a request without the cookie gets the same 403 whether
  // or not its path exists.
  if (!has_cookie(request, access)) {
    // The token in the address is taken once, turned into the cookie, and dropped from
    // the address by the redirect, so it does not stay in the page's location.
    const std::optional<std::string> token = query_value(request.query, "token");
    // The socket path is left out, so a token in the address cannot open the bridge; that takes
    // the cookie. Other paths are accepted here, but the redirect leads to "/" whichever was asked
    // for.
    if (request.method == "GET" && request.path != desktop::kBridgeSocketPath && token &&
        same_secret(*token, access.token)) {
      HttpResponse r = plain(303, "");
      r.headers.emplace_back("Location", "/");
      r.headers.emplace_back("Set-Cookie", std::string(kTokenCookie) + "=" + access.token +
                                               "; Path=/; HttpOnly; SameSite=Strict");
      return answer(std::move(r));
    }
    return answer(plain(403, "forbidden\n"));
  }
  if (request.method != "GET") {
    HttpResponse r = plain(405, "only GET\n");
    r.headers.emplace_back("Allow", "GET");
    return answer(std::move(r));
  }
  if (request.path == desktop::kBridgeSocketPath) return upgrade_to_bridge(request, access);
  if (request.path == kBridgeScriptPath) {
    return answer(
        content("text/javascript", desktop::bridge_script(desktop::Transport::websocket)));
  }
  Result<embed::ServedAsset> asset = embed::serve_asset(assets, request.path);
  if (!asset) return answer(plain(404, asset.error() + "\n"));
  // HTML is the one type that is changed on the way out: it gets the script tag and a charset.
  // Other assets are sent with their bytes and media type as they are.
  if (asset->media_type == "text/html") {
    return answer(content("text/html; charset=utf-8", add_bridge_script(asset->bytes)));
  }
  return answer(content(asset->media_type, std::move(asset->bytes)));
}

}  // namespace corvantix::testhost
