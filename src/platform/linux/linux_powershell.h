#pragma once
// PowerShell stand-in: there is no Windows PowerShell here, so every run reports that
// it cannot be started (the callers treat that as an empty answer).
#include <memory>

#include "platform/powershell.h"

namespace corvantix::platform::linux_standin {

std::unique_ptr<PowerShell> make_powershell();

}  // namespace corvantix::platform::linux_standin
