// The PowerShell texts run exactly as written: their lengths and ends are fixed.
#include "startup/startup_scripts.h"

#include <gtest/gtest.h>

#include <string>

#include "startup/startup_entries.h"

namespace corvantix::startup {
namespace {

TEST(StartupScripts, AreTheFixedTextsWithALineFeedAtEachEnd) {
  EXPECT_EQ(kLogonTasksScript.size(), 920u);
  EXPECT_EQ(kAutoServicesScript.size(), 863u);
  const std::string start_mode = std::string(kServiceStartModeScript[0]) + "Spooler" +
                                 std::string(kServiceStartModeScript[1]) + "Spooler" +
                                 std::string(kServiceStartModeScript[2]);
  for (std::string_view script :
       {kLogonTasksScript, kAutoServicesScript, std::string_view(start_mode)}) {
    EXPECT_TRUE(script.starts_with("\n$ErrorActionPreference = 'SilentlyContinue'\n"));
    EXPECT_TRUE(script.ends_with("\n"));
    EXPECT_EQ(script.find('\r'), std::string_view::npos);
  }
  EXPECT_NE(start_mode.find("-Filter \"Name='Spooler'\""), std::string::npos);
  EXPECT_NE(start_mode.find("\\Services\\Spooler\""), std::string::npos);
  EXPECT_TRUE(kLogonTasksScript.ends_with("} | ConvertTo-Json -Depth 4 -Compress\n"));
}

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
