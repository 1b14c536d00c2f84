#include "runtime/worker_pool.h"

#include <system_error>
#include <utility>

namespace corvantix::runtime::detail {

WorkerPool::WorkerPool(std::size_t max_threads, const void* owner)
    : max_threads_(max_threads == 0 ? 1 : max_threads), owner_(owner) {}

WorkerPool::~WorkerPool() {
  stop();
  join();
  // Only a pool thread destroying its own pool is left; it cannot wait for itself.
  for (auto& thread : threads_) thread.detach();
}

bool WorkerPool::submit(std::shared_ptr<TaskCore> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    queue_.push_back(std::move(task));
    if (queue_.size() > idle_ && threads_.size() < max_threads_) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        // The threads there are will get to it; with none at all it can never run.
        if (threads_.empty()) {
          std::shared_ptr<TaskCore> orphan = std::move(queue_.back());
          queue_.pop_back();
          orphan->cancel_if_queued();
          return true;
        }
      }
    }
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::stop() {
  std::deque<std::shared_ptr<TaskCore>> cancelled;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    cancelled.swap(queue_);
  }
  wake_.notify_all();
  for (const auto& task : cancelled) task->cancel_if_queued();
}

void WorkerPool::join() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& thread : threads) {
    if (thread.get_id() == std::this_thread::get_id()) {
      // Kept for a later join() from outside the pool.
      std::lock_guard lock(mutex_);
      threads_.push_back(std::move(thread));
    } else {
      thread.join();
    }
  }
}

void WorkerPool::work() {
  TaskCore::set_thread_owner(owner_);
  for (;;) {
    std::shared_ptr<TaskCore> task;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      wake_.wait(lock, [&] { return stopped_ || !queue_.empty(); });
      --idle_;
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // A waiter may have run it already.
    if (task->claim()) task->execute();
  }
}

}  // namespace corvantix::runtime::detail
