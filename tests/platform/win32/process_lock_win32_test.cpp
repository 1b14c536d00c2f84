// The named-mutex lock: a lock whose holder ended without releasing it is taken over.
#include <gtest/gtest.h>

#include <thread>

#include "platform/process_lock.h"
#include "support/temp_root.h"

namespace corvantix::platform {
namespace {

TEST(Win32ProcessLocks, ALockLeftByAnEndedHolderIsTakenOver) {
  testing::TempRoot root;
  const std::string guarded = root.path("inbox.json");
  auto locks = make_system_process_locks();
  std::string error;
  std::thread holder([&] {
    auto held = locks->acquire(guarded);
    if (!held) {
      error = held.error();
      return;
    }
    // Leaked on purpose: the thread ends owning the mutex, which abandons it.
    (void)std::move(held).value().release();
  });
  holder.join();
  ASSERT_EQ(error, "");
  auto again = locks->acquire(guarded);
  ASSERT_TRUE(again) << again.error();
}

}  // namespace
}  // namespace corvantix::platform
