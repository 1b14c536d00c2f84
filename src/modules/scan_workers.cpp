#include "modules/scan_workers.h"

#include <algorithm>
#include <deque>
#include <thread>
#include <utility>

#include "platform/thread.h"

namespace corvantix {

namespace {

// Read at every call: a process whose affinity shrinks (taskset, a job object) gets no
// more threads than it may run at once, so none of them waits preempted on a core.
std::size_t core_count() { return platform::usable_core_count(); }

// The pool is made once, so it is sized for the most the process could be allowed.
std::size_t pool_threads() {
  const std::size_t machine = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
  const std::size_t most = std::max(machine, core_count());
  return most > 1 ? most - 1 : 1;
}

// 0 means "the cores".
std::atomic<std::size_t> configured_workers{0};

// Threads that wait for tasks and run them in arrival order. Created on first use and
// never destroyed: its threads are idle whenever no scan runs, and ending them at exit
// would race the process's own end.
class ScanPool {
 public:
  explicit ScanPool(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i) std::thread([this] { work(); }).detach();
  }

  void submit(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !queue_.empty(); });
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
};

ScanPool& scan_pool() {
  static ScanPool* pool = new ScanPool(pool_threads());
  return *pool;
}

}  // namespace

std::size_t scan_worker_count() {
  const std::size_t set = configured_workers.load();
  return set == 0 ? core_count() : set;
}

ScopedScanWorkers::ScopedScanWorkers(std::size_t count)
    : previous_(configured_workers.exchange(std::max<std::size_t>(count, 1))) {}

ScopedScanWorkers::~ScopedScanWorkers() { configured_workers.store(previous_); }

struct HelperTeam::Shared {
  std::mutex mutex;
  std::condition_variable idle;
  bool closed = false;
  std::size_t active = 0;
  std::function<void()> work;
};

HelperTeam::HelperTeam(std::size_t helpers, std::function<void()> work)
    : shared_(std::make_shared<Shared>()) {
  shared_->work = std::move(work);
  for (std::size_t i = 0; i < helpers; ++i) {
    scan_pool().submit([shared = shared_] {
      {
        std::lock_guard lock(shared->mutex);
        if (shared->closed) return;
        ++shared->active;
      }
      shared->work();
      std::lock_guard lock(shared->mutex);
      if (--shared->active == 0) shared->idle.notify_all();
    });
  }
}

HelperTeam::~HelperTeam() {
  std::unique_lock lock(shared_->mutex);
  shared_->closed = true;
  shared_->idle.wait(lock, [this] { return shared_->active == 0; });
}

void parallel_for_each_index(std::size_t count, const std::function<void(std::size_t)>& each) {
  const std::size_t helpers = std::min(scan_worker_count(), count) - (count == 0 ? 0 : 1);
  // The indices are taken in runs, some 64 per thread in all: one shared counter taken
  // per index costs more than a cheap call, where runs that short still even out uneven
  // ones.
  const std::size_t run = std::max<std::size_t>(1, count / ((helpers + 1) * 64));
  std::atomic<std::size_t> next{0};
  auto loop = [&] {
    for (std::size_t begin = next.fetch_add(run); begin < count; begin = next.fetch_add(run)) {
      const std::size_t end = std::min(count, begin + run);
      for (std::size_t i = begin; i < end; ++i) each(i);
    }
  };
  if (helpers == 0) {
    loop();
    return;
  }
  HelperTeam team(helpers, loop);
  loop();
}

}  // namespace corvantix
