/*
 * Settles whether the process is elevated from the platform's own answer when it has one, and
 * otherwise from a PowerShell script's output, keeping the first result.
 */
#include "common/elevation.h"

#include <mutex>

#include "common/powershell_runner.h"
#include "common/shell_scripts.h"
#include "core/text.h"
#include "platform/elevation.h"

namespace corvantix {

bool query_process_elevated(const platform::Context& ctx) {
  const std::string answer = trim_unicode(run_powershell(ctx, elevation_check_script()));
  // Trimming drops the line break after the answer: "True\r\n" becomes four characters and
  // matches, while empty output gives false.
  return answer.size() == 4 && eq_ignore_ascii_case(answer, "true");
}

bool is_process_elevated() {
  static std::once_flag once;
  static bool elevated = false;
  std::call_once(once, [] {
    const platform::Context& ctx = platform::system_context();
    if (auto known = platform::make_elevation(ctx)->known_elevation()) {
      elevated = *known;
    } else {
      elevated = query_process_elevated(ctx);
    }
  });
  return elevated;
}

}  // namespace corvantix
