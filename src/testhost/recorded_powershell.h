#pragma once
// Windows PowerShell played from recordings, for the test host and the command driver
// (never the product): a start of System32's powershell.exe whose "-Command" text is one
// of the embedded probe scripts prints the recording "<folder>\<id>.txt" and ends with 0.
// A probe without a recording, and any other PowerShell start, cannot be started (as
// without PowerShell); every other program goes to the real launcher.
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/process.h"

namespace corvantix::testhost {

// `fs` must outlive the launcher.
std::unique_ptr<platform::ProcessLauncher> make_recorded_powershell_launcher(
    std::unique_ptr<platform::ProcessLauncher> real, const platform::FileSystem& fs,
    std::string folder);

}  // namespace corvantix::testhost
