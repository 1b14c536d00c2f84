#pragma once
// The threads that commands run on:
// - one serial command thread: synchronous commands, one at a time, in arrival order;
// - job threads: one per background command in flight, which decodes, hands its work to
//   the blocking pool, waits and replies;
// - the blocking pool: the work itself (file walks, child processes, network).
// Every submission gets a job number; a failure of the work reads "task N panicked with
// message \"...\"", "task N panicked" or "task N was cancelled".
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "runtime/job_handle.h"

namespace corvantix::runtime {

namespace detail {
class WorkerPool;
}

struct RuntimeOptions {
  // Work blocks on child processes and the network, so the pool is wider than the
  // machine: max(16, twice the hardware threads).
  std::size_t blocking_threads = default_blocking_threads();
  // Background commands in flight at once; more wait their turn.
  std::size_t job_threads = 64;

  static std::size_t default_blocking_threads();
};

class Runtime {
 public:
  Runtime();
  explicit Runtime(RuntimeOptions options);
  ~Runtime();  // shutdown()
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // A synchronous command: runs on the serial command thread after everything posted
  // before it.
  template <class F>
  auto post(F&& fn) {
    return submit(Lane::serial, std::forward<F>(fn));
  }

  // A background command's job.
  template <class F>
  auto spawn_job(F&& fn) {
    return submit(Lane::jobs, std::forward<F>(fn));
  }

  // Blocking work. Joining it from a thread of this runtime never deadlocks: when no
  // pool thread has started it yet, the joining thread runs it itself.
  template <class F>
  auto spawn_blocking(F&& fn) {
    return submit(Lane::blocking, std::forward<F>(fn));
  }

  // Stops accepting work (later submissions are cancelled at once), cancels what is
  // queued, and waits for running work to end. Called from one of the runtime's own
  // threads it does not wait for that thread; the destructor must not run on one.
  void shutdown();

 private:
  enum class Lane { serial, jobs, blocking };

  template <class F>
  auto submit(Lane lane, F&& fn) {
    using Fn = std::decay_t<F>;
    using T = std::remove_cvref_t<std::invoke_result_t<Fn&>>;
    const void* helper = lane == Lane::serial ? nullptr : this;
    auto task = std::make_shared<detail::Task<T, Fn>>(next_id(), helper, Fn(std::forward<F>(fn)));
    enqueue(lane, task);
    return JobHandle<T>(std::move(task));
  }

  std::uint64_t next_id();
  void enqueue(Lane lane, std::shared_ptr<detail::TaskCore> task);

  std::unique_ptr<detail::WorkerPool> serial_;
  std::unique_ptr<detail::WorkerPool> jobs_;
  std::unique_ptr<detail::WorkerPool> blocking_;
  std::atomic<std::uint64_t> last_id_{0};
};

}  // namespace corvantix::runtime
