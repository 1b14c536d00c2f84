#pragma once
// Carries the runtime's replies and events to the page: a thread waits on the queue and
// hands each text to the window thread, which delivers them in queue order. The thread
// wakes the window thread with one posted message per burst (thread_tasks.h).
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "desktop/delivery_batch.h"
#include "desktop/webview2/thread_tasks.h"
#include "runtime/outbound_queue.h"

namespace corvantix::desktop::webview2 {

class OutboundPump {
 public:
  // `deliver` runs on the window thread of `tasks`, once per message text.
  using Deliver = std::function<void(const std::string& text)>;

  // `tasks` must outlive the pump.
  OutboundPump(std::shared_ptr<runtime::OutboundQueue> queue, ThreadTasks& tasks, Deliver deliver);
  // Closes the queue (the page is gone: later messages are dropped) and waits for the
  // thread; nothing is delivered after it. On the window thread.
  ~OutboundPump();
  OutboundPump(const OutboundPump&) = delete;
  OutboundPump& operator=(const OutboundPump&) = delete;

  // From the window thread: a text that did not come through the queue (the answer to
  // a page message that could not be read), behind everything already waiting.
  void send(std::string text);

 private:
  struct Shared {
    desktop::DeliveryBatch batch;
    Deliver deliver;
    bool stopped = false;  // window thread only
  };

  static void schedule_drain(ThreadTasks& tasks, const std::shared_ptr<Shared>& shared);

  std::shared_ptr<runtime::OutboundQueue> queue_;
  ThreadTasks& tasks_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace corvantix::desktop::webview2
