// Assembles the stand-in ports over one root and lays out the Windows folders there.
#include <malloc.h>

#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_environment.h"
#include "platform/linux/linux_file_system.h"
#include "platform/linux/linux_hashing.h"
#include "platform/linux/linux_known_folders.h"
#include "platform/linux/linux_powershell.h"
#include "platform/linux/linux_process.h"
#include "platform/linux/linux_random.h"
#include "platform/linux/standin.h"

namespace corvantix::platform {

namespace {

// A scan's items and its reply run to tens of megabytes, freed once the reply is out.
// glibc hands blocks that large back to the system at once, and the next scan faults
// them in again page by page, which on a virtual machine costs more than the scan's
// own reads of the disk. The process's heap keeps up to 256 MB that it freed for the
// next scan instead.
void keep_freed_memory() {
  (void)::mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the most glibc takes
  (void)::mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

}  // namespace

namespace linux_standin {

std::unique_ptr<Context> make_context(const std::string& host_root) {
  auto ctx = std::make_unique<Context>();
  const std::string user = standin_user_name();
  ctx->fs = make_file_system(host_root);
  ctx->folders = make_known_folders(user);
  ctx->env = make_environment(*ctx->folders, user);
  ctx->processes = make_process_launcher(host_root);
  ctx->powershell = make_powershell(host_root);
  ctx->clock = make_clock();
  ctx->random = make_random();
  ctx->hashing = make_hashing();
  ctx->volumes = make_volumes(host_root);
  // Best effort: a root that cannot be laid out shows up as errors of the ports.
  for (const auto& [folder, path] : known_folder_paths(user)) {
    (void)ctx->fs->create_directories(path);
  }
  return ctx;
}

}  // namespace linux_standin

std::unique_ptr<Context> make_system_context() {
  keep_freed_memory();
  return linux_standin::make_context(linux_standin::default_root());
}

}  // namespace corvantix::platform
