#pragma once
// Hands outbound message texts from the thread that drains the runtime's queue to the
// window's thread, in the order they were added. The window's thread takes everything
// that is waiting in one go, so order never depends on how the toolkit orders its
// scheduled callbacks, and one scheduled callback serves any number of messages.
#include <mutex>
#include <string>
#include <vector>

namespace corvantix::desktop {

class DeliveryBatch {
 public:
  // True when the caller must schedule a drain on the window's thread: nothing was
  // waiting and no drain is scheduled yet. Safe from any thread.
  bool add(std::string text);

  // On the window's thread, from the scheduled drain: every text added so far, oldest
  // first. After it, the next add asks for a new drain.
  std::vector<std::string> take();

 private:
  std::mutex mutex_;
  std::vector<std::string> waiting_;
  bool drain_scheduled_ = false;
};

}  // namespace corvantix::desktop
