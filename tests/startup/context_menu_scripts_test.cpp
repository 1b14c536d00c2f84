// The four PowerShell scripts of the registry provider port: the key path comes from the
// environment and every cmdlet that takes it reads it literally (their runs under real
// PowerShell are in tests/platform/linux/pwsh).
#include <gtest/gtest.h>

#include <string>

#include "platform/registry_provider.h"

namespace corvantix::platform {
namespace {

TEST(ProviderChangeScripts, TakeTheKeyFromTheEnvironmentAndEveryPathLiterally) {
  struct Case {
    ProviderChange change;
    const char* cmdlet;
  } cases[] = {
      {ProviderChange::add_legacy_disable, "New-ItemProperty -LiteralPath $p -Name LegacyDisable"},
      {ProviderChange::remove_legacy_disable,
       "Remove-ItemProperty -LiteralPath $p -Name LegacyDisable"},
      {ProviderChange::prefix_underscore, "Rename-Item -LiteralPath $path -NewName ('_' + $leaf)"},
      {ProviderChange::drop_underscore, "Rename-Item -LiteralPath $alt -NewName $leaf"},
  };
  for (const Case& c : cases) {
    const std::string script = provider_change_script(c.change);
    EXPECT_NE(script.find(" = $env:CORVANTIX_KEY\n"), std::string::npos) << script;
    EXPECT_NE(script.find(c.cmdlet), std::string::npos) << script;
    EXPECT_EQ(script.find(" -Path "), std::string::npos) << script;
  }
}

}  // namespace
}  // namespace corvantix::platform
