#pragma once
// File-system stand-in: Windows paths mapped through to_host onto the host.
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace corvantix::platform::linux_standin {

std::unique_ptr<FileSystem> make_file_system(std::string host_root);

}  // namespace corvantix::platform::linux_standin
