// The PowerShell texts run exactly as written: their lengths and ends are fixed.
#include "startup/startup_scripts.h"

#include <gtest/gtest.h>

#include <string>

#include "startup/startup_entries.h"

namespace corvantix::startup {
namespace {

TEST(StartupScripts, AreTheFixedTextsWithALineFeedAtEachEnd) {
  // The sizes count bytes, including the line feed at each end, so an edit that changes a script's
  // length needs its number changed here as well.
  EXPECT_EQ(logon_tasks_script().size(), 920u);
  EXPECT_EQ(auto_services_script().size(), 863u);
  for (std::string_view script :
       {logon_tasks_script(), auto_services_script(), service_start_mode_script()}) {
    EXPECT_TRUE(script.starts_with("\n$ErrorActionPreference = 'SilentlyContinue'\n"));
    EXPECT_TRUE(script.ends_with("\n"));
    EXPECT_EQ(script.find('\r'), std::string_view::npos);
  }
  EXPECT_TRUE(logon_tasks_script().ends_with("} | ConvertTo-Json -Depth 4 -Compress\n"));
}

// The service name reaches the start-mode script only through the environment.
TEST(StartupScripts, StartModeReadsTheNameFromTheEnvironment) {
  const std::string_view script = service_start_mode_script();
  EXPECT_NE(script.find("$env:CORVANTIX_SERVICE_NAME"), std::string_view::npos);
  EXPECT_NE(script.find("-Filter (\"Name='\" + $wql + \"'\")"), std::string_view::npos);
  EXPECT_NE(script.find("Get-ItemProperty -LiteralPath"), std::string_view::npos);
}

// Depth and letter case both count. \Vendor\Foo is low but \Vendor\Sub\Foo, one folder deeper, is
// medium, as is a name without a leading backslash. \microsoft\Foo is rated like an ordinary
// vendor folder because its case differs.
TEST(StartupTaskRisk, FollowsTheTaskPath) {
  struct Case {
    const char* path;
    const char* risk;
  } cases[] = {
      {"\\Microsoft\\Office\\Foo", "high"},
      {"\\Windows\\Bar", "high"},
      {"Foo", "medium"},
      {"\\Foo", "low"},
      {"\\Vendor\\Foo", "low"},
      {"\\Vendor\\Sub\\Foo", "medium"},
      {"\\microsoft\\Foo", "low"},
  };
  for (const Case& c : cases) EXPECT_EQ(task_risk(c.path), c.risk) << c.path;
}

}  // namespace
}  // namespace corvantix::startup
