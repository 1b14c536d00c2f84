#pragma once
// The process-list stand-in over the host's /proc.
#include <memory>
#include <string>

#include "platform/process_list.h"

namespace corvantix::platform::linux_standin {

// Executables mapped to Windows paths over the stand-in root `host_root`.
std::unique_ptr<ProcessList> make_process_list(const std::string& host_root);

}  // namespace corvantix::platform::linux_standin
