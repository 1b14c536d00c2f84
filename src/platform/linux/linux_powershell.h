#pragma once
// PowerShell stand-in: Windows PowerShell is whatever program sits at the stand-in
// drive's C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe, started as Win32
// starts that path (a test puts a fake of its own there). Without one, and for pwsh,
// every run reports that PowerShell cannot be started.
#include <memory>
#include <string>

#include "platform/powershell.h"

namespace corvantix::platform::linux_standin {

std::unique_ptr<PowerShell> make_powershell(std::string host_root);

}  // namespace corvantix::platform::linux_standin
