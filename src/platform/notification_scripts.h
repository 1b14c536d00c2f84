#pragma once
// The toast port's PowerShell script and the request that runs it (the script is
// generated at build time from src/platform/notification_scripts/toast.ps1 by
// cmake/embedded_scripts.cmake). Apart from the Windows port so that tests run the same
// request under real PowerShell.
#include <string>
#include <string_view>

#include "platform/powershell.h"

namespace corvantix::platform {

std::string_view toast_script();

// Windows PowerShell running the script, the three values in its environment.
PowerShellRequest toast_request(const std::string& app_id, const std::string& title,
                                const std::string& text);

}  // namespace corvantix::platform
