// Cross-process lock stand-in: flock on "<guarded file>.lock". The lock file is never
// removed (removing it would let a waiter lock an unlinked file while a newcomer locks
// a fresh one); the kernel drops the lock when its holder dies.
#include "platform/process_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/context.h"
#include "platform/linux/os_error.h"
#include "platform/linux/standin.h"
#include "platform/native_path.h"

namespace corvantix::platform {

namespace {

class FlockHeld final : public HeldProcessLock {
 public:
  explicit FlockHeld(int fd) : fd_(fd) {}
  ~FlockHeld() override {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
  FlockHeld(const FlockHeld&) = delete;
  FlockHeld& operator=(const FlockHeld&) = delete;

 private:
  int fd_;
};

// Where the lock file of a guarded path lies: in the default stand-in root, or behind the
// drive of a context's file system.
class FlockLocks final : public ProcessLocks {
 public:
  explicit FlockLocks(std::string root) : root_(std::move(root)) {}
  explicit FlockLocks(const NativePaths& mapped) : mapped_(&mapped) {}

  Result<std::unique_ptr<HeldProcessLock>> acquire(const std::string& guarded_path) const override {
    std::string host;
    if (mapped_ != nullptr) {
      auto native = mapped_->native_path(guarded_path + ".lock");
      if (!native) return std::move(native).take_error();
      host = std::move(*native);
    } else {
      host = linux_standin::to_host(root_, guarded_path + ".lock");
    }
    const int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return linux_standin::last_os_error();
    auto held = std::make_unique<FlockHeld>(fd);  // closes the file on every path
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno != EINTR) return linux_standin::last_os_error();
    }
    return std::unique_ptr<HeldProcessLock>(std::move(held));
  }

 private:
  std::string root_;
  const NativePaths* mapped_ = nullptr;
};

}  // namespace

std::unique_ptr<ProcessLocks> make_system_process_locks() {
  return std::make_unique<FlockLocks>(linux_standin::default_root());
}

std::unique_ptr<ProcessLocks> make_process_locks(const Context& ctx) {
  // A file system that maps no drives (a test's fake) sees the default root's files.
  if (const auto* mapped = dynamic_cast<const NativePaths*>(ctx.fs.get())) {
    return std::make_unique<FlockLocks>(*mapped);
  }
  return make_system_process_locks();
}

}  // namespace corvantix::platform
