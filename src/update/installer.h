#pragma once
// Starting a downloaded installer: only a download of this process whose digest
// matched the published checksum, hashed again through a handle that keeps the file
// unchanged until the program has started.
#include <string>

#include "platform/context.h"
#include "update/verified_downloads.h"

namespace corvantix::update {

struct UpdateInstallResult {
  bool ok = false;
  std::string message;
};

// ".msi" starts msiexec.exe "/i" and the path, ".exe" the file itself, ".zip" shows it
// selected in Explorer (both system programs by their full path), none of them awaited.
UpdateInstallResult launch_installer(const platform::Context& ctx,
                                     const VerifiedDownloads& verified,
                                     const std::string& local_path);

std::string encode_install_result(const UpdateInstallResult& result);

}  // namespace corvantix::update
