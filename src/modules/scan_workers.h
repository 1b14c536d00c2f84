#pragma once
// The threads the file engines spread their walks, reads and hashing over: one small
// process-wide pool sized to the cores, the calling thread always taking part, so that
// work never waits on the pool (a busy pool only means less help).
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace corvantix {

// How many threads one engine call uses, its own included: the cores the process may run
// on (its affinity, read at each call) unless a ScopedScanWorkers says otherwise.
std::size_t scan_worker_count();

// Sets the count for the scope's life (tests compare one thread with many).
class ScopedScanWorkers {
 public:
  explicit ScopedScanWorkers(std::size_t count);
  ~ScopedScanWorkers();
  ScopedScanWorkers(const ScopedScanWorkers&) = delete;
  ScopedScanWorkers& operator=(const ScopedScanWorkers&) = delete;

 private:
  std::size_t previous_;
};

// Runs `work` on up to `helpers` pool threads beside the caller. `work` must return
// once the caller's own state says the job is over; the destructor waits for every
// helper that started, and one that had not started by then never runs `work`.
class HelperTeam {
 public:
  HelperTeam(std::size_t helpers, std::function<void()> work);
  ~HelperTeam();
  HelperTeam(const HelperTeam&) = delete;
  HelperTeam& operator=(const HelperTeam&) = delete;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// Calls `each(i)` for every i below `count`, spread over scan_worker_count() threads;
// returns when all calls have returned.
void parallel_for_each_index(std::size_t count, const std::function<void(std::size_t)>& each);

}  // namespace corvantix
