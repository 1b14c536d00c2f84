#pragma once
// The system's shell identity port, created once for the process.
#include "platform/shell_identity.h"

namespace corvantix::identity {

const platform::ShellIdentity& system_shell();

}  // namespace corvantix::identity
