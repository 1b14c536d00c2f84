/*
 * Turns a named event into a message on the outbound queue; without a queue, or once it is closed,
 * the event is silently dropped.
 */
#include "runtime/event_sink.h"

#include <utility>

namespace corvantix::runtime {

void EventSink::emit(std::string name, std::string json_payload) const {
  if (!queue_) return;
  Message message;
  message.kind = MessageKind::event;
  message.name = std::move(name);
  message.payload = std::move(json_payload);
  queue_->push(std::move(message));
}

}  // namespace corvantix::runtime
