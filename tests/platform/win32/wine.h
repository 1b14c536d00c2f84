#pragma once
// Whether the Windows test binary runs under Wine, so tests can skip what Wine
// cannot do (it ships a stub PowerShell, no toasts) and say why.

namespace corvantix::testing {

bool running_under_wine();

}  // namespace corvantix::testing
