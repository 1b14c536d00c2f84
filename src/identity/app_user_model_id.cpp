/*
 * Sets the process's application identifier through the shell port and logs a nonzero result code;
 * nothing is returned, so callers can't tell failure from success.
 */
#include "identity/app_user_model_id.h"

#include <cstdio>

#include "common/headless_log.h"
#include "identity/app_id.h"
#include "identity/system_shell.h"

namespace corvantix::identity {

std::string app_id_failure_line(std::uint32_t hresult) {
  char code[16];
  // Zero padding keeps the width at eight digits, so 5 becomes 00000005.
  std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hresult));
  return std::string("[aumid] SetCurrentProcessExplicitAppUserModelID failed: HRESULT 0x") + code;
}

void set_app_user_model_id(const platform::Context& ctx, const platform::ShellIdentity& shell) {
  const std::uint32_t hr = shell.set_process_app_id(std::string(kAppUserModelId));
  if (hr != 0) append_log_line(ctx, app_id_failure_line(hr));
}

void set_app_user_model_id() { set_app_user_model_id(platform::system_context(), system_shell()); }

}  // namespace corvantix::identity
