#include "platform/registry_provider.h"

namespace corvantix::platform {

std::string provider_change_script(ProviderChange change) {
  // -LiteralPath everywhere: with -Path a "*" in the key path (the all-files class) is a
  // wildcard that reaches the same key of every class. The parent and the leaf are cut
  // from the text, as Split-Path takes -Leaf only with -Path.
  switch (change) {
    case ProviderChange::add_legacy_disable:
      return "$p = $env:CORVANTIX_KEY; if (Test-Path -LiteralPath $p) { New-ItemProperty "
             "-LiteralPath $p -Name LegacyDisable -PropertyType String -Value \"\" -Force | "
             "Out-Null }";
    case ProviderChange::remove_legacy_disable:
      return "$p = $env:CORVANTIX_KEY; if (Test-Path -LiteralPath $p) { Remove-ItemProperty "
             "-LiteralPath $p -Name LegacyDisable -ErrorAction SilentlyContinue }";
    case ProviderChange::prefix_underscore:
      return "\n$path = $env:CORVANTIX_KEY\n"
             "if (Test-Path -LiteralPath $path) {\n"
             "  $leaf   = $path.Substring($path.LastIndexOf('\\') + 1)\n"
             "  if ($leaf -notlike \"_*\") {\n"
             "    Rename-Item -LiteralPath $path -NewName \"_$leaf\" -Force\n"
             "  }\n"
             "}";
    case ProviderChange::drop_underscore:
      return "\n$path = $env:CORVANTIX_KEY\n"
             "$cut    = $path.LastIndexOf('\\')\n"
             "$parent = $path.Substring(0, $cut)\n"
             "$leaf   = $path.Substring($cut + 1)\n"
             "$alt    = $parent + '\\_' + $leaf\n"
             "if (Test-Path -LiteralPath $alt) {\n"
             "  Rename-Item -LiteralPath $alt -NewName $leaf -Force\n"
             "}";
  }
  return "";
}

}  // namespace corvantix::platform
