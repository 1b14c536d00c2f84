#pragma once
// A file held still while it is checked and used: opened for reading so that, while
// the handle lives, nobody can write, rename or delete it (Windows: sharing for reading
// only). The Linux stand-in has no sharing modes and opens the file as the file-system
// port does.
#include <memory>
#include <string>

#include "core/result.h"
#include "platform/context.h"

namespace corvantix::platform {

Result<std::unique_ptr<ReadHandle>> open_read_denying_changes(const Context& ctx,
                                                              const std::string& path);

}  // namespace corvantix::platform
