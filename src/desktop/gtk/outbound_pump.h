#pragma once
// Carries the runtime's replies and events to the page: a thread waits on the queue
// and the GTK main thread hands each message to the page, in queue order.
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "desktop/delivery_batch.h"
#include "runtime/outbound_queue.h"

namespace corvantix::desktop::gtk {

class OutboundPump {
 public:
  // `deliver` runs on the GTK main thread, once per message text.
  using Deliver = std::function<void(const std::string& text)>;

  OutboundPump(std::shared_ptr<runtime::OutboundQueue> queue, Deliver deliver);
  // Closes the queue (the page is gone: later messages are dropped) and waits for the
  // thread; nothing is delivered after it.
  ~OutboundPump();
  OutboundPump(const OutboundPump&) = delete;
  OutboundPump& operator=(const OutboundPump&) = delete;

  // From the main thread: a text that did not come through the queue (the answer to a
  // page message that could not be read), behind everything already waiting.
  void send(std::string text);

 private:
  struct Shared {
    desktop::DeliveryBatch batch;
    Deliver deliver;
    bool stopped = false;  // main thread only
  };

  static void schedule_drain(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<runtime::OutboundQueue> queue_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace corvantix::desktop::gtk
