#pragma once
// A count-down latch on a mutex and a condition variable. std::latch waits through
// the library's atomic wait, which in the mingw build's C++ library can miss a wake-up.
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace corvantix::testing {

class Gate {
 public:
  explicit Gate(std::ptrdiff_t count) : count_(count) {}

  void count_down() {
    std::lock_guard lock(mutex_);
    if (count_ > 0 && --count_ == 0) opened_.notify_all();
  }

  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  std::ptrdiff_t count_;
};

}  // namespace corvantix::testing
