#pragma once
// Answers one call of the page. Every call gets exactly one answer: the first of
// resolve()/reject() wins, and a handle that is destroyed unanswered (a command that
// forgot, or work that crashed while holding it) answers "reply dropped".
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/outbound_queue.h"

namespace corvantix::runtime {

class ReplyHandle {
 public:
  ReplyHandle() = default;  // answers nothing
  ReplyHandle(std::shared_ptr<OutboundQueue> queue, std::uint64_t id);
  ReplyHandle(ReplyHandle&& other) noexcept;
  ReplyHandle& operator=(ReplyHandle&& other) noexcept;
  ReplyHandle(const ReplyHandle&) = delete;
  ReplyHandle& operator=(const ReplyHandle&) = delete;
  ~ReplyHandle();

  // `json` is the encoded result; `error` the plain text the page's promise rejects with.
  void resolve(std::string json);
  void reject(std::string error);

  bool pending() const { return queue_ != nullptr; }
  std::uint64_t id() const { return id_; }

 private:
  void send(MessageKind kind, std::string payload);

  std::shared_ptr<OutboundQueue> queue_;  // null once answered
  std::uint64_t id_ = 0;
};

}  // namespace corvantix::runtime
