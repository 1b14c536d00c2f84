#pragma once
// Process stand-in: real Linux programs, started with posix_spawn in a process group
// of their own. Windows paths of programs and working folders go through to_host.
#include <memory>
#include <optional>
#include <string>

#include "platform/process.h"

namespace corvantix::platform::linux_standin {

std::unique_ptr<ProcessLauncher> make_process_launcher(std::string host_root);

// Host path of the first executable `name` in the host's PATH (empty and relative
// entries skipped), or unresolved. Names holding a separator are never searched.
std::optional<std::string> find_host_program(const std::string& name);

}  // namespace corvantix::platform::linux_standin
