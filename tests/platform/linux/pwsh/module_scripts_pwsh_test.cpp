// The built-in modules' scan scripts run by real PowerShell as the engine starts them
// ("-File <script>"), their output read by the engine's own reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/script_list.h"
#include "core/text.h"
#include "modules/engine_powershell.h"
#include "platform/linux/pwsh/real_powershell.h"
#include "support/temp_root.h"

namespace corvantix {
namespace {

namespace fs = std::filesystem;

// Members are built in order of declaration, so root_ has to stay above pwsh_, which takes it in
// its initializer.
class PwshModuleScripts : public ::testing::Test {
 protected:
  // A skip here leaves SetUp at once and keeps the test body from running, so profile_ stays empty
  // and no folders are made without PowerShell.
  void SetUp() override {
    if (!pwsh_.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
    profile_ = root_.host_root() + "/profile";
    fs::create_directories(profile_ + "/AppData/Local");
    fs::create_directories(profile_ + "/AppData/Roaming");
  }
  // Runs the script as the engine does, the user's folders in the stand-in root.
  Result<platform::ProcessOutput> run(const ScriptFile& script) {
    // Script paths carry forward slashes, as the "modules/builtin/" prefix shows, while
    // root_.write is given a Windows path, hence the swap.
    std::string relative(script.path);
    std::replace(relative.begin(), relative.end(), '/', '\\');
    const std::string path = root_.write("Modules\\" + relative, std::string(script.text));
    platform::PowerShellRequest request;
    request.args = {"-File", path};
    // OneDrive is passed as nullopt, not as an empty string, so the request tells a variable
    // without a value from an empty one.
    request.env = {{"USERPROFILE", profile_},
                   {"LOCALAPPDATA", profile_ + "/AppData/Local"},
                   {"APPDATA", profile_ + "/AppData/Roaming"},
                   {"COMPUTERNAME", "DESK-1"},
                   {"OneDrive", std::nullopt}};
    return root_.ctx().powershell->run(request);
  }
  testing::TempRoot root_;
  testing::RealPowerShell pwsh_{root_, ""};
  std::string profile_;
};

TEST_F(PwshModuleScripts, EveryModuleRunsToItsEndOnAnEmptyMachineAndFindsNothing) {
  std::size_t modules = 0;
  for (const ScriptFile& script : every_script()) {
    // Other scripts are skipped before the count goes up, so modules holds just the built-in ones.
    if (!script.path.starts_with("modules/builtin/")) continue;
    ++modules;
    SCOPED_TRACE(std::string(script.path));
    auto ran = run(script);
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(ran->exit_code, 0);
    EXPECT_EQ(trim_unicode(ran->err), "");
    Result<std::vector<RawItem>> items = parse_script_output(ran->out);
    ASSERT_TRUE(items) << items.error() << "\n" << ran->out;
    EXPECT_EQ(items->size(), 0u) << ran->out;
    // The raw text is checked besides the parsed list: a script has to write an empty JSON array
    // itself.
    EXPECT_EQ(trim_unicode(ran->out), "[]");
  }
  // Without this count the test would pass if the prefix matched nothing; a module added or
  // dropped has to change the number.
  EXPECT_EQ(modules, 9u);
}

}  // namespace
}  // namespace corvantix
