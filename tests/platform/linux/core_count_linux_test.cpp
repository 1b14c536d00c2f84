// The scan workers follow the cores the process may run on, not the machine's count: a
// process under `taskset -c 0,1` on a larger machine gets two.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstddef>
#include <vector>

#include "modules/scan_workers.h"
#include "platform/thread.h"

namespace corvantix {
namespace {

// The calling thread's affinity for the scope's life (the engines read it on their
// calling thread); restored at its end.
class ScopedAffinity {
 public:
  ScopedAffinity() { ok_ = ::sched_getaffinity(0, sizeof saved_, &saved_) == 0; }
  ~ScopedAffinity() {
    if (ok_) ::sched_setaffinity(0, sizeof saved_, &saved_);
  }
  bool ok() const { return ok_; }
  std::vector<int> allowed() const {
    std::vector<int> out;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) out.push_back(cpu);
    }
    return out;
  }
  bool limit_to(const std::vector<int>& cpus) {
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int cpu : cpus) CPU_SET(cpu, &some);
    return ::sched_setaffinity(0, sizeof some, &some) == 0;
  }

 private:
  cpu_set_t saved_{};
  bool ok_ = false;
};

TEST(CoreCount, WorkerCountFollowsTheAffinity) {
  ScopedAffinity affinity;
  ASSERT_TRUE(affinity.ok());
  const std::vector<int> allowed = affinity.allowed();
  if (allowed.size() < 3) GTEST_SKIP() << "needs three cores to tell the counts apart";
  EXPECT_EQ(platform::usable_core_count(), allowed.size());
  for (std::size_t cores : {std::size_t{1}, std::size_t{2}}) {
    ASSERT_TRUE(affinity.limit_to({allowed.begin(), allowed.begin() + cores}));
    EXPECT_EQ(platform::usable_core_count(), cores);
    EXPECT_EQ(scan_worker_count(), cores);
    {
      ScopedScanWorkers set(5);  // a set count still wins
      EXPECT_EQ(scan_worker_count(), 5u);
    }
  }
}

}  // namespace
}  // namespace corvantix
