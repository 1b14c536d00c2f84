/*
 * Keeps the waiting texts and the drain flag in step under one mutex.
 */
#include "desktop/delivery_batch.h"

#include <utility>

namespace corvantix::desktop {

bool DeliveryBatch::add(std::string text) {
  std::lock_guard lock(mutex_);
  waiting_.push_back(std::move(text));
  if (drain_scheduled_) return false;
  drain_scheduled_ = true;
  return true;
}

std::vector<std::string> DeliveryBatch::take() {
  std::lock_guard lock(mutex_);
  // Cleared in the same locked step that empties the list.
  drain_scheduled_ = false;
  return std::exchange(waiting_, {});
}

}  // namespace corvantix::desktop
