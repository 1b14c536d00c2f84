/*
 * Turns the outcome of one call into a single reply message on the outbound queue. Holding the
 * queue pointer marks the call as unanswered, so sending gives it up, and moving a handle passes
 * on the duty to answer.
 */
#include "runtime/reply_handle.h"

#include <cassert>
#include <utility>

namespace corvantix::runtime {

namespace {
constexpr const char* kDropped = "reply dropped";
}

ReplyHandle::ReplyHandle(std::shared_ptr<OutboundQueue> queue, std::uint64_t id)
    : queue_(std::move(queue)), id_(id) {}

ReplyHandle::ReplyHandle(ReplyHandle&& other) noexcept
    : queue_(std::move(other.queue_)), id_(other.id_) {}

ReplyHandle& ReplyHandle::operator=(ReplyHandle&& other) noexcept {
  if (this != &other) {
    // The call held so far must be answered before its queue and id are overwritten.
    if (pending()) send(MessageKind::reply_err, kDropped);
    queue_ = std::move(other.queue_);
    id_ = other.id_;
  }
  return *this;
}

ReplyHandle::~ReplyHandle() {
  if (pending()) send(MessageKind::reply_err, kDropped);
}

void ReplyHandle::resolve(std::string json) {
  assert(pending() && "a call is answered once");
  // Where asserts are compiled out, this check makes a second answer a no-op.
  if (pending()) send(MessageKind::reply_ok, std::move(json));
}

void ReplyHandle::reject(std::string error) {
  assert(pending() && "a call is answered once");
  if (pending()) send(MessageKind::reply_err, std::move(error));
}

void ReplyHandle::send(MessageKind kind, std::string payload) {
  // Emptied before the push, so the destructor finds nothing pending.
  std::shared_ptr<OutboundQueue> queue = std::move(queue_);
  queue_.reset();
  Message message;
  message.kind = kind;
  message.id = id_;
  message.payload = std::move(payload);
  queue->push(std::move(message));
}

}  // namespace corvantix::runtime
