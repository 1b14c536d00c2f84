// The registry provider port on Windows: each change is one Windows PowerShell start by
// its full path, the key path only in CORVANTIX_KEY, exit code and standard error read
// back. The recorded-output fake stands at PowerShell's path in the Wine prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry_provider.h"
#include "startup/context_menu.h"
#include "support/fake_powershell.h"
#include "wire/json.h"

namespace corvantix {
namespace {

TEST(RegistryProviderWin32, TheKeyPathReachesPowerShellOnlyInTheEnvironment) {
  testing::TempRoot root;
  testing::FakePowerShell fake(root);
  if (!fake.installed()) GTEST_SKIP() << "it would replace the system's own PowerShell";
  fake.answer("1-ok", "#exit 0");
  fake.answer("2-denied", "#stderr Requested registry access is not allowed.\n#exit 1");
  const auto provider = platform::make_system_registry_provider(root.ctx());
  // U+2019 is a quote to PowerShell: inside a quoted literal it would end the text.
  const std::string name = "Tom\xE2\x80\x99s verb'; Remove-Item x; '";
  const std::string id = "Registry::HKEY_CLASSES_ROOT\\*\\shell::" + name;

  EXPECT_EQ(startup::set_context_menu_disabled_body(*provider, id, true),
            (startup::ContextMenuResult{id, true, true, "OK"}));
  const auto denied = startup::set_context_menu_disabled_body(*provider, id, false);
  EXPECT_FALSE(denied.ok);
  EXPECT_TRUE(denied.disabled);
  EXPECT_EQ(denied.message.rfind("Requested registry access is not allowed.", 0), 0u)
      << denied.message;

  const std::vector<wire::Json> calls = fake.calls();
  ASSERT_EQ(calls.size(), 2u);
  const std::vector<std::string> hide_args = {
      "-NoProfile",
      "-NonInteractive",
      "-ExecutionPolicy",
      "Bypass",
      "-Command",
      platform::provider_change_script(platform::ProviderChange::add_legacy_disable)};
  EXPECT_EQ(calls[0].at("args").get<std::vector<std::string>>(), hide_args);
  EXPECT_EQ(calls[0].at("env").at("CORVANTIX_KEY"),
            "Registry::HKEY_CLASSES_ROOT\\*\\shell\\" + name);
  EXPECT_EQ(fake.scripts()[1],
            platform::provider_change_script(platform::ProviderChange::remove_legacy_disable));
  for (const std::string& script : fake.scripts()) {
    EXPECT_EQ(script.find("Tom"), std::string::npos) << script;
  }
}

}  // namespace
}  // namespace corvantix
