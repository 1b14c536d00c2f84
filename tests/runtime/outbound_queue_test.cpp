/*
 * One queue must carry replies and events in a single first-in, first-out order and, once closed,
 * refuse new messages while still handing out those already queued; try_pop answers at once with
 * an empty optional when nothing is there, whereas pop waits for a message or for the close.
 */
#include "runtime/outbound_queue.h"

#include <gtest/gtest.h>

#include <thread>

#include "runtime/event_sink.h"

namespace corvantix::runtime {
namespace {

Message reply(std::uint64_t id, std::string payload) {
  return Message{MessageKind::reply_ok, id, "", std::move(payload)};
}

TEST(OutboundQueue, DeliversRepliesAndEventsInPushOrder) {
  auto queue = std::make_shared<OutboundQueue>();
  EventSink events(queue);
  events.emit("scan://progress", R"({"phase":"started"})");
  queue->push(reply(7, "[]"));
  events.emit("scan://progress", R"({"phase":"completed"})");

  auto first = queue->try_pop();
  auto second = queue->try_pop();
  auto third = queue->try_pop();
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->kind, MessageKind::event);
  EXPECT_EQ(first->name, "scan://progress");
  EXPECT_EQ(first->payload, R"({"phase":"started"})");
  EXPECT_EQ(second->kind, MessageKind::reply_ok);
  EXPECT_EQ(second->id, 7u);
  EXPECT_EQ(third->payload, R"({"phase":"completed"})");
  EXPECT_FALSE(queue->try_pop());
}

TEST(OutboundQueue, CloseHandsOutWhatIsLeftThenEndsABlockedConsumer) {
  auto queue = std::make_shared<OutboundQueue>();
  queue->push(reply(1, "null"));
  queue->close();
  EXPECT_FALSE(queue->push(reply(2, "null")));
  auto left = queue->pop();
  ASSERT_TRUE(left);
  EXPECT_EQ(left->id, 1u);
  EXPECT_FALSE(queue->pop());

  // A consumer already waiting on an empty queue is released by close().
  auto empty = std::make_shared<OutboundQueue>();
  // Starts out holding a message, so the last check passes only if pop() really returned and
  // assigned an empty optional.
  std::optional<Message> got = reply(0, "sentinel");
  std::thread consumer([&] { got = empty->pop(); });
  empty->close();
  consumer.join();
  EXPECT_FALSE(got);
}

}  // namespace
}  // namespace corvantix::runtime
