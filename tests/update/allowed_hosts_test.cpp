// Where update files may come from, and the names they are stored under.
#include "update/allowed_hosts.h"

#include <gtest/gtest.h>

namespace corvantix::update {
namespace {

TEST(UpdateAllowedHosts, AcceptsHttpsToAListedHostOnly) {
  const std::vector<std::string> hosts = {"github.com", "objects.githubusercontent.com"};
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://github.com/corvantix/releases/download/v0.6.0/setup.msi", true},
      {"HTTPS://GitHub.COM/a", true},  // scheme and host in capitals
      {"https://github.com", true},    // no path at all
      {"https://objects.githubusercontent.com/x?y=1", true},
      {"http://github.com/a", false},        // plain HTTP
      {"https://github.com:443/a", false},   // a port
      {"https://user@github.com/a", false},  // user information
      {"https://evil.github.com/a", false},  // a sub-domain
      {"https://github.com./a", false},      // a trailing dot
      {"https://github.com.evil.net/a", false},
      {"https://", false},
      {"https:///github.com", false},
      {" https://github.com/a", false},
      {"ftp://github.com/a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_allowed_download_url(c.url, hosts), c.allowed) << c.url;
  }
}

TEST(UpdateAssetName, IsMadeSafeForTheTemporaryFolder) {
  const std::string long_ascii = std::string(96, 'a') + ".msi";  // 100 bytes
  const std::string long_utf8 =
      std::string(59, 'a') + "\xC3\xA9" + std::string(40, 'b');  // é at 60-61
  struct Case {
    std::string name;
    std::string expected;
  } cases[] = {
      {"setup.msi", "setup.msi"},
      {"..\\evil.exe", "_evil.exe"},  // replaced first, then trimmed
      {"../../evil.exe", "_.._evil.exe"},
      {"a:b*c?d\"e<f>g|h/i.zip", "a_b_c_d_e_f_g_h_i.zip"},
      {"set\x01up\x7f.m\xC2\x85si", "setup.msi"},  // C0, DEL and C1 controls dropped
      {"  .setup.msi. ", "setup.msi"},
      {"Ünïcödé.msi", "Ünïcödé.msi"},
      {" . . ", "asset.bin"},
      {"", "asset.bin"},
      {long_ascii, std::string(60, 'a') + ".msi"},
      {long_utf8 + ".exe", std::string(59, 'a') + ".exe"},  // cut before the character
      {std::string(90, 'x'), std::string(60, 'x')},         // no extension
      {std::string(90, 'x') + "." + std::string(30, 'y'),
       std::string(60, 'x') + "." + std::string(30, 'y')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sanitize_asset_name(c.name), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace corvantix::update
