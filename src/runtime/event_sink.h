#pragma once
// What commands and their work use to push named events ("scan://progress") to the page.
#include <memory>
#include <string>

#include "runtime/outbound_queue.h"

namespace corvantix::runtime {

class EventSink {
 public:
  EventSink() = default;  // discards events: a run without a window has no page
  explicit EventSink(std::shared_ptr<OutboundQueue> queue) : queue_(std::move(queue)) {}

  // `json_payload` is already-encoded JSON text.
  void emit(std::string name, std::string json_payload) const;

 private:
  std::shared_ptr<OutboundQueue> queue_;
};

}  // namespace corvantix::runtime
