/*
 * Asks the kernel about process ids; nothing is kept between calls, so an answer holds only for
 * the moment it was given.
 */
#include "platform/process_table.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace corvantix::platform {

namespace {

class HostProcessTable final : public ProcessTable {
 public:
  std::optional<bool> is_running(std::uint32_t pid) const override {
    // Zero would address the caller's own process group, and a larger number would turn negative
    // in pid_t and address some other group.
    if (pid == 0 || pid > 0x7fffffffu) return false;
    if (kill(static_cast<pid_t>(pid), 0) == 0) return true;
    if (errno == EPERM) return true;  // alive, owned by someone else
    if (errno == ESRCH) return false;
    return std::nullopt;
  }
};

}  // namespace

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(getpid()); }

std::unique_ptr<ProcessTable> make_process_table(const Context&) {
  return std::make_unique<HostProcessTable>();
}

}  // namespace corvantix::platform
