#pragma once
// Whether cleaning modules run by the PowerShell engine may be scanned, saved or run
// in a pipeline. On at start; only the front-end's settings push turns it off.
namespace corvantix::settings {

bool powershell_allowed();
void set_powershell_allowed(bool allowed);

}  // namespace corvantix::settings
