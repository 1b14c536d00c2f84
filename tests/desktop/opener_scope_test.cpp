// The addresses the page may hand to the system's default handler.
#include "desktop/opener_scope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvantix::desktop {
namespace {

TEST(OpenerScope, OnlyWebMailAndPhoneAddresses) {
  struct Case {
    std::string url;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"https://github.com/corvantix/releases", true},
      {"http://localhost:11434/", true},
      {"mailto:support@example.com?subject=Hi", true},
      {"tel:+441234567", true},
      {"HTTPS://EXAMPLE.COM", true},  // a scheme is the same in any case
      {"Mailto:a@b.c", true},
      {"file:///etc/passwd", false},
      {"file://C:/Windows/System32/cmd.exe", false},
      {"FILE:///tmp/x", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"corvantix://localhost/index.html", false},
      {"ms-settings:privacy", false},
      {"C:\\Windows\\notepad.exe", false},
      {"/usr/bin/xterm", false},
      {"", false},
      {"https:", false},  // not "https://" followed by anything
      {"httpx://example.com", false},
      {" https://example.com", false},  // the pattern is anchored at the start
      {"smb://server/share", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(url_in_opener_scope(c.url), c.allowed) << c.url;
  }
}

}  // namespace
}  // namespace corvantix::desktop
