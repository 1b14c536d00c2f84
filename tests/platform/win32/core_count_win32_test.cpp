// The scan workers follow the process affinity mask, not the machine's count.
#include <gtest/gtest.h>
#include <windows.h>

#include <bit>
#include <cstdint>

#include "modules/scan_workers.h"
#include "platform/thread.h"

namespace corvantix {
namespace {

TEST(Win32CoreCount, WorkerCountFollowsTheProcessAffinityMask) {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  ASSERT_NE(GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask), 0);
  if (std::popcount(static_cast<std::uint64_t>(process_mask)) < 3) {
    GTEST_SKIP() << "needs three cores to tell the counts apart";
  }
  // The two lowest cores of the mask.
  const DWORD_PTR lowest = process_mask & (~process_mask + 1);
  const DWORD_PTR rest = process_mask & ~lowest;
  const DWORD_PTR two = lowest | (rest & (~rest + 1));
  ASSERT_NE(SetProcessAffinityMask(GetCurrentProcess(), two), 0);
  const std::size_t usable = platform::usable_core_count();
  const std::size_t workers = scan_worker_count();
  SetProcessAffinityMask(GetCurrentProcess(), process_mask);
  EXPECT_EQ(usable, 2u);
  EXPECT_EQ(workers, 2u);
}

}  // namespace
}  // namespace corvantix
