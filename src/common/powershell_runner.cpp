/*
 * Both public functions launch the same request and differ in how they treat failure: one folds it
 * into an empty text, the other reports it as an error.
 */
#include "common/powershell_runner.h"

#include "core/text.h"

namespace corvantix {

namespace {

Result<platform::ProcessOutput> start(const platform::Context& ctx, std::string_view script) {
  platform::PowerShellRequest request;
  request.flavor = platform::PowerShellFlavor::Windows;
  request.args = {"-Command", std::string(script)};
  return ctx.powershell->run(request);
}

}  // namespace

std::string run_powershell(const platform::Context& ctx, std::string_view script) {
  auto output = start(ctx, script);
  if (!output) return {};
  std::string text = utf8_lossy(output->out);
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  // Removed before trimming, because U+FEFF is not white space to trim_unicode and would shield
  // any blanks behind it.
  if (std::string_view(text).starts_with(kBom)) text.erase(0, kBom.size());
  return trim_unicode(text);
}

Result<std::string> run_powershell_result(const platform::Context& ctx, std::string_view script) {
  auto output = start(ctx, script);
  if (!output) return make_error("powershell launch failed: " + output.error());
  if (output->exit_code != 0) {
    std::string err = trim_unicode(utf8_lossy(output->err));
    // A non-zero exit code with blank standard error falls through and counts as success.
    if (!err.empty()) return make_error(std::move(err));
  }
  return utf8_lossy(output->out);
}

}  // namespace corvantix
