#include "runtime/runtime.h"

#include <algorithm>
#include <thread>

#include "runtime/worker_pool.h"

namespace corvantix::runtime {

std::size_t RuntimeOptions::default_blocking_threads() {
  return std::max<std::size_t>(16,
                               2 * static_cast<std::size_t>(std::thread::hardware_concurrency()));
}

Runtime::Runtime() : Runtime(RuntimeOptions{}) {}

Runtime::Runtime(RuntimeOptions options)
    : serial_(std::make_unique<detail::WorkerPool>(1, this)),
      jobs_(std::make_unique<detail::WorkerPool>(options.job_threads, this)),
      blocking_(std::make_unique<detail::WorkerPool>(options.blocking_threads, this)) {}

Runtime::~Runtime() { shutdown(); }

std::uint64_t Runtime::next_id() { return last_id_.fetch_add(1, std::memory_order_relaxed) + 1; }

void Runtime::enqueue(Lane lane, std::shared_ptr<detail::TaskCore> task) {
  detail::WorkerPool& pool = lane == Lane::serial ? *serial_
                             : lane == Lane::jobs ? *jobs_
                                                  : *blocking_;
  if (!pool.submit(task)) task->cancel_if_queued();
}

void Runtime::shutdown() {
  // All lanes stop before any thread is waited for, so a running job that submits more
  // work gets a cancelled outcome instead of waiting on a queue nobody serves.
  serial_->stop();
  jobs_->stop();
  blocking_->stop();
  serial_->join();
  jobs_->join();
  blocking_->join();
}

}  // namespace corvantix::runtime
