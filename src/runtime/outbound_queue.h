#pragma once
// The one ordered road from the back-end to the page: replies and events share it, so
// whatever a thread pushed first is delivered first.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace corvantix::runtime {

enum class MessageKind { reply_ok, reply_err, event };

struct Message {
  MessageKind kind = MessageKind::event;
  std::uint64_t id = 0;  // the call being answered (replies)
  std::string name;      // "area://word" (events)
  // JSON text for reply_ok and event; the plain error text for reply_err (the bridge
  // sends it to the page as a JSON string).
  std::string payload;
};

class OutboundQueue {
 public:
  // False once the queue is closed: the page is gone and the message is dropped.
  bool push(Message message);

  // Blocks until a message is there; after close() it hands out what is left and then
  // nothing.
  std::optional<Message> pop();
  std::optional<Message> try_pop();

  void close();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Message> messages_;
  bool closed_ = false;
};

}  // namespace corvantix::runtime
