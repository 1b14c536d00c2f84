/*
 * Checks that each call given to a ReplyHandle puts exactly one reply on the queue, whether it is
 * resolved, rejected, moved or forgotten. A handle is built from a shared queue and a call id;
 * answering it pushes a message with that id, and destroying or overwriting it unanswered pushes
 * an error reply instead. The tests let their handles go out of scope before draining the queue,
 * so that whatever a destructor sends is counted too.
 */
#include "runtime/reply_handle.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace corvantix::runtime {
namespace {

// Stops at the first empty look instead of waiting, so it returns only what was sent before the
// call.
std::vector<Message> drain(OutboundQueue& queue) {
  std::vector<Message> out;
  while (auto m = queue.try_pop()) out.push_back(std::move(*m));
  return out;
}

TEST(ReplyHandle, ResolveAndRejectCarryTheCallId) {
  auto queue = std::make_shared<OutboundQueue>();
  ReplyHandle(queue, 3).resolve(R"({"ok":true})");
  ReplyHandle(queue, 4).reject("Module not found: x");
  auto sent = drain(*queue);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].kind, MessageKind::reply_ok);
  EXPECT_EQ(sent[0].id, 3u);
  EXPECT_EQ(sent[0].payload, R"({"ok":true})");
  EXPECT_EQ(sent[1].kind, MessageKind::reply_err);
  EXPECT_EQ(sent[1].id, 4u);
  EXPECT_EQ(sent[1].payload, "Module not found: x");
}

TEST(ReplyHandle, OnlyTheFirstAnswerIsSent) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::function<void(ReplyHandle&)> first;
    std::function<void(ReplyHandle&)> second;
    MessageKind kind;
    const char* payload;
  };
  const std::vector<Case> cases = {
      {"resolve twice", [](ReplyHandle& h) { h.resolve("1"); },
       [](ReplyHandle& h) { h.resolve("2"); }, MessageKind::reply_ok, "1"},
      {"resolve then reject", [](ReplyHandle& h) { h.resolve("1"); },
       [](ReplyHandle& h) { h.reject("late"); }, MessageKind::reply_ok, "1"},
      {"reject then resolve", [](ReplyHandle& h) { h.reject("first"); },
       [](ReplyHandle& h) { h.resolve("2"); }, MessageKind::reply_err, "first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto queue = std::make_shared<OutboundQueue>();
    {
      ReplyHandle handle(queue, 9);
      c.first(handle);
      EXPECT_FALSE(handle.pending());
      // A second answer is a bug in the command: debug builds stop on it.
      EXPECT_DEBUG_DEATH(c.second(handle), "answered once");
    }
    auto sent = drain(*queue);
    // In a debug build the second answer ran in a child process and could not reach this queue; in
    // a release build it ran here and must have been ignored. One message is right in both.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, c.kind);
    EXPECT_EQ(sent[0].payload, c.payload);
  }
}

TEST(ReplyHandle, AnUnansweredHandleAnswersReplyDropped) {
  auto queue = std::make_shared<OutboundQueue>();
  { ReplyHandle forgotten(queue, 11); }
  auto sent = drain(*queue);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].kind, MessageKind::reply_err);
  EXPECT_EQ(sent[0].id, 11u);
  EXPECT_EQ(sent[0].payload, "reply dropped");
}

TEST(ReplyHandle, MovingHandsOverTheDutyToAnswer) {
  auto queue = std::make_shared<OutboundQueue>();
  {
    ReplyHandle a(queue, 1);
    ReplyHandle b(std::move(a));
    EXPECT_FALSE(a.pending());  // NOLINT: a moved-from handle answers nothing
    ReplyHandle c(queue, 2);
    c = std::move(b);  // the unanswered call 2 is dropped, call 1 lives on in c
    EXPECT_EQ(c.id(), 1u);
    c.resolve("null");
  }
  auto sent = drain(*queue);
  // Call 2 comes first because the assignment answers it before c resolves call 1. The emptied
  // handles a and b add nothing when they are destroyed.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].id, 2u);
  EXPECT_EQ(sent[0].payload, "reply dropped");
  EXPECT_EQ(sent[1].id, 1u);
  EXPECT_EQ(sent[1].kind, MessageKind::reply_ok);
}

}  // namespace
}  // namespace corvantix::runtime
