#include "desktop/webview2/outbound_pump.h"

#include <utility>

#include "desktop/bridge_protocol.h"

namespace corvantix::desktop::webview2 {

// The Win32 helpers of the ports: wide strings, system errors, COM pointers.
using namespace platform::win32;

OutboundPump::OutboundPump(std::shared_ptr<runtime::OutboundQueue> queue, ThreadTasks& tasks,
                           Deliver deliver)
    : queue_(std::move(queue)), tasks_(tasks), shared_(std::make_shared<Shared>()) {
  shared_->deliver = std::move(deliver);
  thread_ = std::thread([queue = queue_, &tasks, shared = shared_] {
    while (std::optional<runtime::Message> message = queue->pop()) {
      if (shared->batch.add(desktop::format_outbound(*message))) schedule_drain(tasks, shared);
    }
  });
}

OutboundPump::~OutboundPump() {
  shared_->stopped = true;
  queue_->close();
  thread_.join();
}

void OutboundPump::send(std::string text) {
  if (shared_->batch.add(std::move(text))) schedule_drain(tasks_, shared_);
}

void OutboundPump::schedule_drain(ThreadTasks& tasks, const std::shared_ptr<Shared>& shared) {
  // The task keeps the shared part alive; a drain that runs after the pump is gone finds
  // it stopped.
  tasks.post([shared] {
    for (const std::string& text : shared->batch.take()) {
      if (!shared->stopped) shared->deliver(text);
    }
  });
}

}  // namespace corvantix::desktop::webview2
