/*
 * Hands the open to the context's file system and returns its handle or error.
 */
#include "platform/file_guard.h"

namespace corvantix::platform {

Result<std::unique_ptr<ReadHandle>> open_read_denying_changes(const Context& ctx,
                                                              const std::string& path) {
  return ctx.fs->open_read(path);
}

}  // namespace corvantix::platform
