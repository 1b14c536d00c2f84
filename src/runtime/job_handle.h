#pragma once
// One unit of work handed to the runtime, and the handle its submitter waits on.
// A crash of the work (an exception escaping it) or its cancellation by the runtime
// ends up as the handle's error text; nothing is thrown at the waiter.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/result.h"

namespace corvantix::runtime {

// What join() yields: the work's value, or Status for work that returns nothing.
template <class T>
struct JoinOutcomeOf {
  using type = Result<T>;
};
template <>
struct JoinOutcomeOf<void> {
  using type = Status;
};
template <class T>
using JoinOutcome = typename JoinOutcomeOf<T>::type;

namespace detail {

// Exactly one party takes a queued task: a worker, a waiter that helps (below), or the
// runtime cancelling it.
class TaskCore {
 public:
  // `helper` names the runtime whose threads may run the task themselves while they
  // wait for it, instead of blocking; null for tasks that must keep their lane's order.
  TaskCore(std::uint64_t id, const void* helper) : id_(id), helper_(helper) {}
  virtual ~TaskCore() = default;
  TaskCore(const TaskCore&) = delete;
  TaskCore& operator=(const TaskCore&) = delete;

  std::uint64_t id() const { return id_; }

  bool claim();
  // Runs a claimed task and records its outcome.
  void execute();
  // Fails a task that has not started with "task N was cancelled".
  void cancel_if_queued();
  // Returns once the outcome is recorded.
  void wait();

  // Marks the calling thread as a worker of `owner` (null to unmark).
  static void set_thread_owner(const void* owner);

 protected:
  virtual void invoke() = 0;
  virtual void discard() noexcept = 0;
  virtual void fail(std::string text) = 0;

 private:
  void finish();

  enum State : int { queued, running };
  const std::uint64_t id_;
  const void* const helper_;
  std::atomic<int> state_{queued};
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
};

template <class T>
class TaskOutput : public TaskCore {
 public:
  using TaskCore::TaskCore;
  JoinOutcome<T> take() { return std::move(*outcome_); }

 protected:
  void fail(std::string text) override { outcome_.emplace(Error{std::move(text)}); }
  std::optional<JoinOutcome<T>> outcome_;
};

template <class T, class F>
class Task final : public TaskOutput<T> {
 public:
  Task(std::uint64_t id, const void* helper, F fn)
      : TaskOutput<T>(id, helper), fn_(std::move(fn)) {}

 private:
  void invoke() override {
    // The callable (and what it captured) is gone once the work returns or throws.
    F fn = std::move(*fn_);
    fn_.reset();
    if constexpr (std::is_void_v<T>) {
      fn();
      this->outcome_.emplace(Status::success());
    } else {
      this->outcome_.emplace(fn());
    }
  }
  void discard() noexcept override { fn_.reset(); }

  std::optional<F> fn_;
};

}  // namespace detail

template <class T>
class JobHandle {
 public:
  JobHandle() = default;
  explicit JobHandle(std::shared_ptr<detail::TaskOutput<T>> task) : task_(std::move(task)) {}

  // The number the runtime's failure texts name ("task N ..."); 0 for an empty handle.
  std::uint64_t id() const { return task_ ? task_->id() : 0; }
  bool valid() const { return task_ != nullptr; }

  // Waits for the work and hands over its outcome; the handle is empty afterwards.
  // Dropping a handle without joining leaves the work running.
  JoinOutcome<T> join() {
    if (!task_) return Error{"no task to join"};
    std::shared_ptr<detail::TaskOutput<T>> task = std::move(task_);
    task->wait();
    return task->take();
  }

 private:
  std::shared_ptr<detail::TaskOutput<T>> task_;
};

}  // namespace corvantix::runtime
