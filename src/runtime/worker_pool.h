#pragma once
// Threads that take tasks in arrival order. Threads are started as work arrives, never
// more than `max_threads`, and stay until the pool is stopped.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/job_handle.h"

namespace corvantix::runtime::detail {

class WorkerPool {
 public:
  // `owner` marks the pool's threads (see TaskCore::wait).
  WorkerPool(std::size_t max_threads, const void* owner);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // False once stopped; the task is then left to the caller.
  bool submit(std::shared_ptr<TaskCore> task);
  // Refuses new tasks and cancels the queued ones; running ones go on.
  void stop();
  // Waits for the threads to end (after stop()); a pool thread calling it waits for
  // the others only.
  void join();

 private:
  void work();

  const std::size_t max_threads_;
  const void* const owner_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<TaskCore>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopped_ = false;
};

}  // namespace corvantix::runtime::detail
