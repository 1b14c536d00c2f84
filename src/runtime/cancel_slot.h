#pragma once
// The cancel flag of the newest run of one kind, which a later cancel call reaches.
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/cancel_flag.h"

namespace corvantix::runtime {

// The cancel flag of the most recently started run of one kind (treemap scan,
// empty-folder search); an older run keeps its own copy but can no longer be reached.
class CancelSlot {
 public:
  void set(CancelFlag flag) {
    std::lock_guard lock(mutex_);
    flag_ = std::move(flag);
  }

  std::optional<CancelFlag> get() const {
    std::lock_guard lock(mutex_);
    return flag_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<CancelFlag> flag_;
};

}  // namespace corvantix::runtime
