// The toast script run by real PowerShell with the toast port's own request: the WinRT
// types are stubs, and the toast's XML carries the title and text as text.
#include <gtest/gtest.h>

#include "platform/linux/pwsh/real_powershell.h"
#include "platform/notification_scripts.h"
#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

// The text as XML text content.
std::string xml_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

TEST(PwshToast, HostileTitlesAndTextsBecomeTheToastsText) {
  testing::TempRoot root;
  testing::RealPowerShell pwsh{root, ""};
  if (!pwsh.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
  std::vector<std::string> values = testing::hostile_values();
  values.push_back("<b>bold</b> & more");
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    const std::size_t before = pwsh.calls_of("Show-Toast").size();
    auto output = root.ctx().powershell->run(toast_request("Corvantix", value, "body " + value));
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(output->exit_code, 0) << output->err;
    const auto shown = pwsh.calls_of("Show-Toast");
    ASSERT_EQ(shown.size(), before + 1);
    EXPECT_EQ(shown.back()["args"][0], "Corvantix");
    EXPECT_EQ(shown.back()["args"][1],
              "<toast><visual><binding template=\"ToastText02\"><text id=\"1\">" + xml_text(value) +
                  "</text><text id=\"2\">body " + xml_text(value) +
                  "</text></binding></visual></toast>");
  }
  EXPECT_EQ(pwsh.calls_of("Invoke-Breakout").size(), 0u);
  EXPECT_EQ(pwsh.errors(), "");
}

}  // namespace
}  // namespace corvantix::platform
