#pragma once
// Puts the process under the application identifier, first thing at every start.
#include <cstdint>
#include <string>

#include "platform/context.h"
#include "platform/shell_identity.h"

namespace corvantix::identity {

// "[aumid] SetCurrentProcessExplicitAppUserModelID failed: HRESULT 0x" and the code
// as eight upper-case hexadecimal digits.
std::string app_id_failure_line(std::uint32_t hresult);

// Sets the identifier; a failure goes through append_log_line (standard error and the
// headless log) and the start goes on.
void set_app_user_model_id(const platform::Context& ctx, const platform::ShellIdentity& shell);
// The same with the process-wide context and the system's shell.
void set_app_user_model_id();

}  // namespace corvantix::identity
