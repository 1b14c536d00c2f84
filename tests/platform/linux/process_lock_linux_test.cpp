// The stand-in's cross-process lock is an flock on "<file>.lock", held exactly while
// the guard lives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/winpath.h"
#include "platform/process_lock.h"
#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

// Whether another open file description could take the lock now (without waiting).
bool lockable(const std::string& host_path) {
  const int fd = ::open(host_path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return ok;
}

TEST(LinuxProcessLocks, HeldWhileTheGuardLives) {
  testing::TempRoot root;
  // Z: is the host's "/": the lock file lands in this test's root.
  const std::string guarded = "Z:" + winpath::to_backslashes(root.host_root()) + "\\inbox.json";
  const std::string lock_file = root.host_root() + "/inbox.json.lock";
  auto locks = make_system_process_locks();
  {
    auto held = locks->acquire(guarded);
    ASSERT_TRUE(held) << held.error();
    EXPECT_FALSE(lockable(lock_file));
  }
  EXPECT_TRUE(lockable(lock_file));
  auto again = locks->acquire(guarded);
  ASSERT_TRUE(again) << again.error();
}

TEST(LinuxProcessLocks, AMissingFolderIsAnError) {
  testing::TempRoot root;
  auto held = make_system_process_locks()->acquire(
      "Z:" + winpath::to_backslashes(root.host_root()) + "\\missing\\inbox.json");
  ASSERT_FALSE(held);
  EXPECT_NE(held.error().find("(os error 2)"), std::string::npos) << held.error();
}

}  // namespace
}  // namespace corvantix::platform
