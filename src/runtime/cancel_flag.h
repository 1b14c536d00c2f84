#pragma once
// A cancel request shared between the job that runs and the command that stops it.
#include <atomic>
#include <memory>

namespace corvantix::runtime {

// Copies share one flag; the job polls is_cancelled() at its own checkpoints.
class CancelFlag {
 public:
  CancelFlag() : state_(std::make_shared<std::atomic<bool>>(false)) {}

  void cancel() const { state_->store(true, std::memory_order_release); }
  bool is_cancelled() const { return state_->load(std::memory_order_acquire); }

  // Identity, not value: two fresh flags are different even though neither is set.
  friend bool operator==(const CancelFlag& a, const CancelFlag& b) { return a.state_ == b.state_; }

 private:
  std::shared_ptr<std::atomic<bool>> state_;
};

}  // namespace corvantix::runtime
