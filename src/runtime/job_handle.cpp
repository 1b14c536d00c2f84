#include "runtime/job_handle.h"

#include <exception>

namespace corvantix::runtime::detail {

namespace {
thread_local const void* t_owner = nullptr;

std::string task_label(std::uint64_t id) { return "task " + std::to_string(id); }
}  // namespace

void TaskCore::set_thread_owner(const void* owner) { t_owner = owner; }

bool TaskCore::claim() {
  int expected = queued;
  return state_.compare_exchange_strong(expected, running, std::memory_order_acq_rel);
}

void TaskCore::execute() {
  try {
    invoke();
  } catch (const std::exception& e) {
    fail(task_label(id_) + " panicked with message \"" + e.what() + "\"");
  } catch (...) {
    fail(task_label(id_) + " panicked");
  }
  finish();
}

void TaskCore::cancel_if_queued() {
  if (!claim()) return;
  // Dropping the work releases what it holds; an unanswered reply handle among it
  // answers for itself.
  discard();
  fail(task_label(id_) + " was cancelled");
  finish();
}

void TaskCore::wait() {
  // A runtime thread that waits for work nobody has started runs it itself: a job
  // awaiting blocking work, or blocking work awaiting more, then never stalls on a
  // pool whose threads are all waiting.
  if (helper_ != nullptr && t_owner == helper_ && claim()) {
    execute();
    return;
  }
  std::unique_lock lock(mutex_);
  done_cv_.wait(lock, [&] { return done_; });
}

void TaskCore::finish() {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  done_cv_.notify_all();
}

}  // namespace corvantix::runtime::detail
