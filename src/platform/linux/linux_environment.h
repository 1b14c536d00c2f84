#pragma once
// Environment stand-in: the host environment (names case-sensitive, as on Linux)
// with the Windows variables that the host does not give supplied from the known
// folders. TEMP and TMP always take the Windows value: the host's are host paths.
#include <memory>
#include <string>

#include "platform/environment.h"
#include "platform/known_folders.h"

namespace corvantix::platform::linux_standin {

std::unique_ptr<Environment> make_environment(const KnownFolders& folders, const std::string& user);

}  // namespace corvantix::platform::linux_standin
