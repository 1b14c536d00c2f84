#pragma once
// Threads with a stack size of our choosing (std::thread cannot set one), and the number
// of cores the process may run on.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "core/result.h"

namespace corvantix::platform {

// The cores the process's affinity lets it run on (a process started under `taskset`
// or with a Win32 affinity mask gets fewer than the machine has); at least 1.
std::size_t usable_core_count();

class SizedThread {
 public:
  // Starts `work` on a new thread named `name` (where the system keeps names) with a
  // stack of `stack_bytes`. The error is the system's text when it cannot be created.
  // `work` must not let an exception escape; a caller that needs to learn of a crash
  // catches it inside `work`.
  static Result<SizedThread> start(const std::string& name, std::size_t stack_bytes,
                                   std::function<void()> work);

  SizedThread(SizedThread&& other) noexcept;
  SizedThread& operator=(SizedThread&& other) noexcept;
  SizedThread(const SizedThread&) = delete;
  SizedThread& operator=(const SizedThread&) = delete;
  ~SizedThread();  // joins

  // Waits for the thread to end; later calls return at once.
  void join();

  // The system's thread: its type is whole only in the system's own file, which starts,
  // joins and frees it; moving and the join on destruction are shared (thread.cpp).
  struct Native;
  struct NativeDelete {
    void operator()(Native* native) const;
  };
  using NativePtr = std::unique_ptr<Native, NativeDelete>;

 private:
  explicit SizedThread(NativePtr native);
  NativePtr native_;
};

}  // namespace corvantix::platform
