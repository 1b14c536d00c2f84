// Who gets what from the test host: the token rule, the page with the bridge script,
// and the WebSocket handshake.
#include "testhost/routes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/content_policy.h"
#include "embed/fixture_assets.h"

namespace corvantix::testhost {
namespace {

const HostAccess kAccess{"0f1e2d3c-4b5a-4697-8877-665544332211", "http://127.0.0.1:4321"};
// Built from kAccess, so it has to stay below it: objects at this level are initialised in the
// order they are written.
const std::string kCookie = "corvantix-token=" + kAccess.token;

// Fills in the parsed form directly, without going through the request parser, so a case can give
// just the parts that matter to it.
HttpRequest request(std::string method, std::string path, std::string query = {},
                    std::vector<std::pair<std::string, std::string>> headers = {}) {
  HttpRequest r;
  r.method = std::move(method);
  r.path = std::move(path);
  r.query = std::move(query);
  r.headers = std::move(headers);
  return r;
}

// The headers of an upgrade the host should accept. An empty cookie or origin leaves that header
// out altogether instead of sending it blank, which is how the cases below test its absence.
std::vector<std::pair<std::string, std::string>> upgrade_headers(std::string cookie,
                                                                 std::string origin) {
  std::vector<std::pair<std::string, std::string>> h = {
      {"upgrade", "websocket"},
      {"connection", "Upgrade"},
      {"sec-websocket-version", "13"},
      {"sec-websocket-key", "dGhlIHNhbXBsZSBub25jZQ=="},
  };
  if (!cookie.empty()) h.emplace_back("cookie", std::move(cookie));
  if (!origin.empty()) h.emplace_back("origin", std::move(origin));
  return h;
}

// Compares the name exactly as the host wrote it, case included, and returns the first match or
// null. The pointer leads into the response, so the response must outlive it.
const std::string* header(const HttpResponse& r, std::string_view name) {
  for (const auto& [n, v] : r.headers) {
    if (n == name) return &v;
  }
  return nullptr;
}

Routed route(const HttpRequest& r) {
  return route_request(r, kAccess, embed::testing::fixture_assets());
}

// The statuses show which check comes first: a POST with the token in its address is refused with
// 403, while a POST with the valid cookie gets past the token rule and fails on its method with
// 405. A GET with the token is redirected, and one with the cookie is served.
TEST(TestHostRoutes, EveryRequestNeedsTheToken) {
  struct Case {
    const char* what;
    HttpRequest request;
    int status;
  };
  // Differs from the real token in its last digit only, so a comparison of just the beginning
  // would wrongly accept it.
  const std::string other_token = "0f1e2d3c-4b5a-4697-8877-665544332212";
  const std::vector<Case> cases = {
      {"nothing", request("GET", "/"), 403},
      {"an asset without anything", request("GET", "/assets/app.js"), 403},
      {"the bridge script without anything", request("GET", "/__corvantix/bridge.js"), 403},
      {"a wrong token", request("GET", "/", "token=" + other_token), 403},
      {"a prefix of the token", request("GET", "/", "token=" + kAccess.token.substr(0, 8)), 403},
      {"an empty token", request("GET", "/", "token="), 403},
      {"a wrong cookie", request("GET", "/", "", {{"cookie", "corvantix-token=" + other_token}}),
       403},
      {"the token in another cookie", request("GET", "/", "", {{"cookie", "t=" + kAccess.token}}),
       403},
      {"the token by another method", request("POST", "/", "token=" + kAccess.token), 403},
      {"the socket with the token in the address",
       request("GET", "/__corvantix/socket", "token=" + kAccess.token,
               upgrade_headers("", kAccess.origin)),
       403},
      {"the token", request("GET", "/", "token=" + kAccess.token), 303},
      {"the cookie", request("GET", "/", "", {{"cookie", kCookie}}), 200},
      {"the cookie among others",
       request("GET", "/", "", {{"cookie", "a=b; " + kCookie + "; c=d"}}), 200},
      {"the cookie by another method", request("POST", "/", "", {{"cookie", kCookie}}), 405},
  };
  for (const Case& c : cases) {
    const Routed routed = route(c.request);
    EXPECT_EQ(routed.response.status, c.status) << c.what;
    // Holds for the socket row as well: the token in the address does not open the bridge, even
    // with the right origin and upgrade headers.
    EXPECT_FALSE(routed.upgrade) << c.what;
  }
}

TEST(TestHostRoutes, TheTokenBecomesAStrictHttpOnlyCookie) {
  const Routed routed = route(request("GET", "/guide", "token=" + kAccess.token));
  ASSERT_EQ(routed.response.status, 303);
  ASSERT_NE(header(routed.response, "Set-Cookie"), nullptr);
  // HttpOnly hides the cookie from page scripts, and SameSite=Strict keeps the browser from
  // attaching it to requests that other sites start. Path=/ makes it go along with assets and the
  // socket too.
  EXPECT_EQ(*header(routed.response, "Set-Cookie"),
            kCookie + "; Path=/; HttpOnly; SameSite=Strict");
  // The address loses the token.
  ASSERT_NE(header(routed.response, "Location"), nullptr);
  // The redirect leads to the root even though /guide was asked for.
  EXPECT_EQ(*header(routed.response, "Location"), "/");
}

// A path that names no file still gets the page with status 200, as an app that routes in the
// browser needs when such an address is loaded directly.
TEST(TestHostRoutes, ServesThePageWithTheBridgeScriptFirst) {
  for (const char* path : {"/", "/index.html", "/no/such/page"}) {
    const Routed routed = route(request("GET", path, "", {{"cookie", kCookie}}));
    ASSERT_EQ(routed.response.status, 200) << path;
    EXPECT_EQ(*header(routed.response, "Content-Type"), "text/html; charset=utf-8");
    const std::string& page = routed.response.body;
    const std::size_t bridge = page.find("<script src=\"/__corvantix/bridge.js\"></script>");
    ASSERT_NE(bridge, std::string::npos) << page;
    // A plain script runs as soon as the parser reaches it and a module waits until the page is
    // parsed. With this order the bridge is in place before the app's own code starts.
    EXPECT_LT(bridge, page.find("<script type=\"module\"")) << page;
    EXPECT_NE(page.find("<div id=\"root\"></div>"), std::string::npos);
  }
  const Routed script = route(request("GET", "/__corvantix/bridge.js", "", {{"cookie", kCookie}}));
  EXPECT_EQ(script.response.status, 200);
  EXPECT_EQ(*header(script.response, "Content-Type"), "text/javascript");
  EXPECT_NE(script.response.body.find("__CORVANTIX__"), std::string::npos);
  const Routed style = route(request("GET", "/assets/style.css", "", {{"cookie", kCookie}}));
  EXPECT_EQ(style.response.status, 200);
  EXPECT_EQ(*header(style.response, "Content-Type"), "text/css");
}

TEST(TestHostRoutes, ServesEveryFileUnderTheWindowsContentPolicy) {
  // The browser tests then run the page under the policy the window enforces.
  for (const char* path :
       {"/", "/index.html", "/assets/style.css", "/assets/app.js", "/__corvantix/bridge.js"}) {
    const Routed routed = route(request("GET", path, "", {{"cookie", kCookie}}));
    ASSERT_EQ(routed.response.status, 200) << path;
    const std::string* policy = header(routed.response, "Content-Security-Policy");
    // Stops here when the header is missing, since the next line dereferences the pointer.
    ASSERT_NE(policy, nullptr) << path;
    // Comparing with the desktop constant itself, not a copy of its text, makes a change to the
    // policy reach this test.
    EXPECT_EQ(*policy, desktop::kContentSecurityPolicy) << path;
  }
}

// The three pages walk through the choices in order: before the first script, even when that comes
// after the head; without a script, before the closing head tag; with neither, at the very front.
TEST(TestHostRoutes, AddsTheScriptWhereverThePageAllows) {
  const std::string tag = "<script src=\"/__corvantix/bridge.js\"></script>";
  EXPECT_EQ(add_bridge_script("<head><title>t</title></head><script>x</script>"),
            "<head><title>t</title></head>" + tag + "<script>x</script>");
  EXPECT_EQ(add_bridge_script("<head><title>t</title></head><body></body>"),
            "<head><title>t</title>" + tag + "</head><body></body>");
  EXPECT_EQ(add_bridge_script("<p>bare</p>"), tag + "<p>bare</p>");
}

TEST(TestHostRoutes, OpensTheBridgeOnlyForItsOwnPage) {
  const Routed ok =
      route(request("GET", "/__corvantix/socket", "", upgrade_headers(kCookie, kAccess.origin)));
  ASSERT_TRUE(ok.upgrade);
  EXPECT_EQ(ok.response.status, 101);
  // The same key and answer as in the protocol's example, which upgrade_headers() sends.
  EXPECT_EQ(*header(ok.response, "Sec-WebSocket-Accept"), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");

  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
  };
  // Removes one header from an otherwise valid upgrade, so the refusal can only come from that
  // header.
  auto without = [](std::string name) {
    auto h = upgrade_headers(kCookie, kAccess.origin);
    std::erase_if(h, [&](const auto& p) { return p.first == name; });
    return h;
  };
  // Replaces a value in place. A name that upgrade_headers() does not send would change nothing.
  auto with = [](std::string name, std::string value) {
    auto h = upgrade_headers(kCookie, kAccess.origin);
    for (auto& p : h) {
      if (p.first == name) p.second = value;
    }
    return h;
  };
  // A wrong cookie or origin gives 403, a request that is no upgrade 426, and a faulty handshake
  // 400. Browsers do not keep cookies apart by port, so a page on port 4322 could come with a
  // valid one; the origin is what tells it from 4321.
  const std::vector<Case> cases = {
      {"no cookie", upgrade_headers("", kAccess.origin), 403},
      {"another page's origin", upgrade_headers(kCookie, "http://127.0.0.1:4322"), 403},
      {"another site", upgrade_headers(kCookie, "https://example.org"), 403},
      {"no origin", without("origin"), 403},
      {"not an upgrade", without("upgrade"), 426},
      {"upgrade not in Connection", with("connection", "keep-alive"), 426},
      {"another version", with("sec-websocket-version", "8"), 400},
      {"no key", without("sec-websocket-key"), 400},
  };
  for (const Case& c : cases) {
    const Routed routed = route(request("GET", "/__corvantix/socket", "", c.headers));
    EXPECT_FALSE(routed.upgrade) << c.what;
    EXPECT_EQ(routed.response.status, c.status) << c.what;
  }
}

}  // namespace
}  // namespace corvantix::testhost
