// The registry provider port's scripts run by real PowerShell against the fake registry,
// started as the Win32 port starts them: the key path in CORVANTIX_KEY.
#include <gtest/gtest.h>

#include "core/text.h"
#include "platform/linux/pwsh/real_powershell.h"
#include "platform/registry_provider.h"
#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

// root_ is declared before probe_ because the probe writes its launcher below that root.
class PwshRegistryProvider : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!probe_.available()) GTEST_SKIP() << "CORVANTIX_REAL_PWSH names no PowerShell";
  }
  // The script text depends on the change alone. The key travels in the environment, so it needs
  // no quoting whatever it holds. A run that cannot start and one that ends with a nonzero code
  // both become an error, the second with its standard error as the message.
  Status apply(ProviderChange change, const std::string& key) {
    PowerShellRequest request;
    request.args = {"-Command", provider_change_script(change)};
    request.env = {{std::string(kProviderKeyVariable), key}};
    auto ran = root_.ctx().powershell->run(request);
    if (!ran) return make_error(ran.error());
    if (ran->exit_code != 0) return make_error(utf8_lossy(ran->err));
    return Status::success();
  }
  testing::TempRoot root_;
  testing::RealPowerShell probe_{root_, ""};
};

// As a pattern, the key named * would also match txtfile, and Open [it] would match Open i or Open
// t but not itself. The two Tool keys hold different values, so a change to the wrong one shows.
constexpr std::string_view kSeed =
    "Set-StubKey 'Registry::HKEY_CLASSES_ROOT\\*\\shellex\\ContextMenuHandlers\\Tool' @{ a = 1 }\n"
    "Set-StubKey 'Registry::HKEY_CLASSES_ROOT\\txtfile\\shellex\\ContextMenuHandlers\\Tool' @{ b = "
    "2 }\n"
    "Set-StubKey 'Registry::HKEY_CLASSES_ROOT\\Directory\\shell\\Open [it]' @{ c = 3 }\n";

TEST_F(PwshRegistryProvider, EachChangeReachesTheOneKeyItNamesEvenWithWildcardCharacters) {
  const std::string all = "HKEY_CLASSES_ROOT\\*\\shellex\\ContextMenuHandlers\\";
  const std::string txt = "HKEY_CLASSES_ROOT\\txtfile\\shellex\\ContextMenuHandlers\\";
  const std::string dir = "HKEY_CLASSES_ROOT\\Directory\\shell\\";
  // keys_after is written in byte order, * before D before t, because the test sorts what it
  // finds. In the last case the key is missing: the change must still succeed and leave the seeded
  // keys alone.
  struct Case {
    ProviderChange change;
    std::string key;
    std::vector<std::string> keys_after;
  } cases[] = {
      {ProviderChange::prefix_underscore,
       "Registry::" + all + "Tool",
       {all + "_Tool", dir + "Open [it]", txt + "Tool"}},
      {ProviderChange::prefix_underscore,
       "Registry::" + dir + "Open [it]",
       {all + "Tool", dir + "_Open [it]", txt + "Tool"}},
      {ProviderChange::prefix_underscore,
       "Registry::" + all + "Missing",
       {all + "Tool", dir + "Open [it]", txt + "Tool"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // A new object for each case resets the registry, so a rename from the case before does not
    // carry over.
    testing::RealPowerShell pwsh{root_, kSeed};
    EXPECT_TRUE(apply(c.change, c.key));
    std::vector<std::string> keys;
    // The registry stays in a variable because items() only refers to it; called on the temporary,
    // it would outlive its object within the loop.
    const wire::Json registry = pwsh.registry();
    for (const auto& [k, v] : registry.items()) keys.push_back(k);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, c.keys_after);
    EXPECT_EQ(pwsh.errors(), "");
  }
}

TEST_F(PwshRegistryProvider, LegacyDisableComesAndGoesAndTheUnderscoreIsDropped) {
  const std::string key = "HKEY_CLASSES_ROOT\\*\\shellex\\ContextMenuHandlers\\Tool";
  testing::RealPowerShell pwsh{root_, kSeed};
  EXPECT_TRUE(apply(ProviderChange::add_legacy_disable, "Registry::" + key));
  // Comparing the whole object shows both that LegacyDisable was added as an empty text and that
  // the value a was kept.
  EXPECT_EQ(pwsh.registry()[key], wire::Json::object({{"a", 1}, {"LegacyDisable", ""}}));
  EXPECT_EQ(pwsh.registry()["HKEY_CLASSES_ROOT\\txtfile\\shellex\\ContextMenuHandlers\\Tool"],
            wire::Json::object({{"b", 2}}));
  EXPECT_TRUE(apply(ProviderChange::remove_legacy_disable, "Registry::" + key));
  EXPECT_EQ(pwsh.registry()[key], wire::Json::object({{"a", 1}}));
  // The value is already gone here; removing it again must count as success and print no error.
  EXPECT_TRUE(apply(ProviderChange::remove_legacy_disable, "Registry::" + key));
  // Tool becomes _Tool and then Tool again. Both calls name the key without the underscore, so
  // drop_underscore has to find _Tool from the plain name, and the value a must survive both
  // renames.
  EXPECT_TRUE(apply(ProviderChange::prefix_underscore, "Registry::" + key));
  EXPECT_TRUE(apply(ProviderChange::drop_underscore, "Registry::" + key));
  EXPECT_EQ(pwsh.registry()[key], wire::Json::object({{"a", 1}}));
  EXPECT_EQ(pwsh.errors(), "");
}

}  // namespace
}  // namespace corvantix::platform
