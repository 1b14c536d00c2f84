// The four PowerShell texts of the registry provider port, word for word: the key path
// comes from the environment and every cmdlet that takes it reads it literally.
#include <gtest/gtest.h>

#include <string>

#include "platform/registry_provider.h"

namespace corvantix::platform {
namespace {

TEST(ProviderChangeScripts, AreTheGoldenTextsWithLiteralPathsAndNoKeyInside) {
  struct Case {
    ProviderChange change;
    const char* text;
  } cases[] = {
      {ProviderChange::add_legacy_disable,
       "$p = $env:CORVANTIX_KEY; if (Test-Path -LiteralPath $p) { New-ItemProperty -LiteralPath "
       "$p -Name LegacyDisable -PropertyType String -Value \"\" -Force | Out-Null }"},
      {ProviderChange::remove_legacy_disable,
       "$p = $env:CORVANTIX_KEY; if (Test-Path -LiteralPath $p) { Remove-ItemProperty "
       "-LiteralPath $p -Name LegacyDisable -ErrorAction SilentlyContinue }"},
      {ProviderChange::prefix_underscore,
       "\n$path = $env:CORVANTIX_KEY\n"
       "if (Test-Path -LiteralPath $path) {\n"
       "  $leaf   = $path.Substring($path.LastIndexOf('\\') + 1)\n"
       "  if ($leaf -notlike \"_*\") {\n"
       "    Rename-Item -LiteralPath $path -NewName \"_$leaf\" -Force\n"
       "  }\n"
       "}"},
      {ProviderChange::drop_underscore,
       "\n$path = $env:CORVANTIX_KEY\n"
       "$cut    = $path.LastIndexOf('\\')\n"
       "$parent = $path.Substring(0, $cut)\n"
       "$leaf   = $path.Substring($cut + 1)\n"
       "$alt    = $parent + '\\_' + $leaf\n"
       "if (Test-Path -LiteralPath $alt) {\n"
       "  Rename-Item -LiteralPath $alt -NewName $leaf -Force\n"
       "}"},
  };
  for (const Case& c : cases) {
    const std::string script = provider_change_script(c.change);
    EXPECT_EQ(script, c.text);
    EXPECT_EQ(script.find(" -Path "), std::string::npos);
  }
}

}  // namespace
}  // namespace corvantix::platform
