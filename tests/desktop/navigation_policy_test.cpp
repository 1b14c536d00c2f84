// The page stays on its own origin; clicked links to the outside go to the opener.
#include "desktop/navigation_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/app_origin.h"

namespace corvantix::desktop {
namespace {

using K = NavigationKind;
using V = NavigationVerdict;

TEST(NavigationPolicy, KeepsThePageOnItsOriginAndSendsLinksOut) {
  struct Case {
    std::string uri;
    K kind;
    V verdict;
  };
  const std::vector<Case> cases = {
      {"corvantix://localhost/index.html", K::load, V::allow},
      {"corvantix://localhost/", K::load, V::allow},
      {"corvantix://localhost", K::load, V::allow},
      {"corvantix://localhost/index.html#/junk", K::link, V::allow},
      {"corvantix://localhost/?page=health", K::load, V::allow},
      // One window: the page cannot open a second one, not even of itself.
      {"corvantix://localhost/index.html", K::new_window, V::refuse},
      // Hosts that only look like the app's.
      {"corvantix://localhost.example.com/index.html", K::load, V::refuse},
      {"corvantix://localhost:8080/index.html", K::load, V::refuse},
      {"corvantix://localhost@example.com/", K::load, V::refuse},
      {"corvantix://other/index.html", K::load, V::refuse},
      {"CORVANTIX://LOCALHOST/index.html", K::load, V::refuse},
      // Clicked links leave through the opener, within its scope.
      {"https://github.com/corvantix", K::link, V::open_externally},
      {"https://github.com/corvantix", K::new_window, V::open_externally},
      {"mailto:support@example.com", K::link, V::open_externally},
      {"file:///etc/passwd", K::link, V::refuse},
      {"file:///etc/passwd", K::new_window, V::refuse},
      {"javascript:alert(1)", K::link, V::refuse},
      // A load nobody clicked (a script, a redirect, a frame) never leaves the app.
      {"https://example.com/", K::load, V::refuse},
      {"about:blank", K::load, V::refuse},
      {"data:text/html,hello", K::load, V::refuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(navigation_verdict(c.uri, c.kind), c.verdict) << c.uri;
  }
}

// WebView2's origin is an http host name: the same lock holds for it, and neither the
// https variant nor the bare "localhost" is the app.
TEST(NavigationPolicy, TheWebView2OriginIsLockedTheSameWay) {
  struct Case {
    std::string uri;
    K kind;
    V verdict;
  };
  const std::vector<Case> cases = {
      {"http://corvantix.localhost/index.html", K::load, V::allow},
      {"http://corvantix.localhost/", K::load, V::allow},
      {"http://corvantix.localhost/index.html#/junk", K::link, V::allow},
      {"http://corvantix.localhost/index.html", K::new_window, V::refuse},
      {"http://corvantix.localhost.example.com/", K::load, V::refuse},
      {"http://corvantix.localhost:8080/", K::load, V::refuse},
      {"http://corvantix.localhost@example.com/", K::load, V::refuse},
      {"https://corvantix.localhost/index.html", K::load, V::refuse},
      {"http://localhost/index.html", K::load, V::refuse},
      // The other web view's origin is not this one's.
      {"corvantix://localhost/index.html", K::load, V::refuse},
      {"https://github.com/corvantix", K::new_window, V::open_externally},
      {"file:///C:/Windows/win.ini", K::link, V::refuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(navigation_verdict(c.uri, c.kind, kWebView2Origin), c.verdict) << c.uri;
  }
  EXPECT_EQ(app_url("index.html", kWebView2Origin), "http://corvantix.localhost/index.html");
}

TEST(AppOrigin, PagesBelowTheOriginAreAppUrls) {
  EXPECT_EQ(app_url("index.html"), "corvantix://localhost/index.html");
  EXPECT_EQ(app_url("/assets/app.js"), "corvantix://localhost/assets/app.js");
  EXPECT_TRUE(is_app_url(app_url("index.html")));
}

}  // namespace
}  // namespace corvantix::desktop
