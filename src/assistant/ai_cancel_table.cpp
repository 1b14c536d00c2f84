/*
 * Keeps one flag per stream id behind a mutex, so another thread can cancel a stream knowing only
 * its id. Cancelling leaves the entry in place; the stream itself removes it.
 */
#include "assistant/ai_cancel_table.h"

namespace corvantix::assistant {

void AiCancelTable::insert(std::string id, runtime::CancelFlag flag) {
  std::lock_guard lock(mutex_);
  flags_.insert_or_assign(std::move(id), std::move(flag));
}

void AiCancelTable::remove(std::string_view id) {
  std::lock_guard lock(mutex_);
  // An unknown id is no error: the entry may already be gone.
  if (auto it = flags_.find(id); it != flags_.end()) flags_.erase(it);
}

bool AiCancelTable::cancel(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto it = flags_.find(id);
  if (it == flags_.end()) return false;
  it->second.cancel();
  return true;
}

bool AiCancelTable::contains(std::string_view id) const {
  std::lock_guard lock(mutex_);
  return flags_.find(id) != flags_.end();
}

AiCancelTable& ai_cancel_table() {
  static AiCancelTable table;
  return table;
}

}  // namespace corvantix::assistant
