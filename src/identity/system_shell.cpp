/*
 * The function-local static delays creation until the first call and makes concurrent first calls
 * wait.
 */
#include "identity/system_shell.h"

namespace corvantix::identity {

const platform::ShellIdentity& system_shell() {
  static const std::unique_ptr<platform::ShellIdentity> shell =
      platform::make_system_shell_identity();
  return *shell;
}

}  // namespace corvantix::identity
