/*
 * A mutex-guarded deque that threads push to and pop from, with a condition variable waking
 * waiters for a message or the close.
 */
#include "runtime/outbound_queue.h"

#include <utility>

namespace corvantix::runtime {

bool OutboundQueue::push(Message message) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    messages_.push_back(std::move(message));
  }
  ready_.notify_one();
  return true;
}

std::optional<Message> OutboundQueue::pop() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return closed_ || !messages_.empty(); });
  // The wait has ended with nothing queued, so the queue is closed; leftovers go out first.
  if (messages_.empty()) return std::nullopt;
  Message front = std::move(messages_.front());
  messages_.pop_front();
  return front;
}

std::optional<Message> OutboundQueue::try_pop() {
  std::lock_guard lock(mutex_);
  if (messages_.empty()) return std::nullopt;
  Message front = std::move(messages_.front());
  messages_.pop_front();
  return front;
}

void OutboundQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  // Wakes every waiter, since each blocked pop() has to see the close.
  ready_.notify_all();
}

}  // namespace corvantix::runtime
