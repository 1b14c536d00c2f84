/*
 * Passes the script as a single -Command argument and cleans up what arrives on standard output.
 */
#include "shell/powershell_runner.h"

#include "core/text.h"

namespace corvantix {

std::string run_powershell(const platform::Context& ctx, std::string_view script) {
  platform::PowerShellRequest request;
  request.flavor = platform::PowerShellFlavor::Windows;
  request.args = {"-Command", std::string(script)};
  auto output = ctx.powershell->run(request);
  if (!output) return {};
  std::string text = utf8_lossy(output->out);
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  // The mark goes before the trim; left in front, it would shield white space behind it.
  if (std::string_view(text).starts_with(kBom)) text.erase(0, kBom.size());
  return trim_unicode(text);
}

}  // namespace corvantix
