// Replies and events reach the page on the window thread, woken by a posted message, in
// the order the back-end queued them.
#include "desktop/webview2/outbound_pump.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop/webview2/thread_tasks.h"
#include "runtime/reply_handle.h"

namespace corvantix::desktop::webview2 {
namespace {

// Dispatches this thread's messages until `done()` holds; the limit only ends a hang.
template <class Done>
bool pump_messages_until(Done done) {
  const ULONGLONG give_up = GetTickCount64() + 60'000;
  while (!done()) {
    if (GetTickCount64() > give_up) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  return true;
}

std::unique_ptr<ThreadTasks> make_tasks() {
  Result<std::unique_ptr<ThreadTasks>> tasks = ThreadTasks::create();
  EXPECT_TRUE(tasks) << (tasks ? "" : tasks.error());
  return tasks ? std::move(*tasks) : nullptr;
}

TEST(OutboundPumpWin32, MessagesFromOtherThreadsArriveInOrderOnTheWindowThread) {
  std::unique_ptr<ThreadTasks> tasks = make_tasks();
  ASSERT_NE(tasks, nullptr);
  auto queue = std::make_shared<runtime::OutboundQueue>();
  const DWORD window_thread = GetCurrentThreadId();
  std::vector<std::string> received;
  bool all_on_window_thread = true;
  OutboundPump pump(queue, *tasks, [&](const std::string& text) {
    all_on_window_thread = all_on_window_thread && GetCurrentThreadId() == window_thread;
    received.push_back(text);
  });

  // Replies and events interleaved, as a command that reports progress sends them.
  constexpr int kCount = 3000;
  std::vector<std::string> expected;
  for (int i = 0; i < kCount; ++i) {
    if (i % 3 == 0) {
      expected.push_back("{\"event\":\"scan://progress\",\"payload\":" + std::to_string(i) + "}");
    } else {
      expected.push_back("{\"id\":" + std::to_string(i) + ",\"ok\":null}");
    }
  }
  std::thread back_end([&] {
    for (int i = 0; i < kCount; ++i) {
      if (i % 3 == 0) {
        queue->push({runtime::MessageKind::event, 0, "scan://progress", std::to_string(i)});
      } else {
        runtime::ReplyHandle(queue, static_cast<std::uint64_t>(i)).resolve("null");
      }
    }
  });
  const bool finished = pump_messages_until([&] { return received.size() >= expected.size(); });
  back_end.join();
  ASSERT_TRUE(finished) << received.size() << " of " << kCount << " arrived";
  EXPECT_EQ(received, expected);
  EXPECT_TRUE(all_on_window_thread);
}

// Waits, without dispatching, until a message has been posted to this thread; the limit
// only ends a hang.
bool wait_for_posted_message() {
  const ULONGLONG give_up = GetTickCount64() + 60'000;
  while ((HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) == 0) {
    if (GetTickCount64() > give_up) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_POSTMESSAGE);
  }
  return true;
}

TEST(OutboundPumpWin32, ATextSentOnTheWindowThreadComesBehindWhatWaits) {
  std::unique_ptr<ThreadTasks> tasks = make_tasks();
  ASSERT_NE(tasks, nullptr);
  auto queue = std::make_shared<runtime::OutboundQueue>();
  std::vector<std::string> received;
  auto pump = std::make_unique<OutboundPump>(
      queue, *tasks, [&](const std::string& text) { received.push_back(text); });
  runtime::ReplyHandle(queue, 1).reject("first");
  ASSERT_TRUE(pump_messages_until([&] { return !received.empty(); }));
  // The reply is handed over and its wake-up posted, but the window thread has not run
  // the drain yet: the text sent now goes behind it.
  runtime::ReplyHandle(queue, 2).resolve("true");
  ASSERT_TRUE(wait_for_posted_message());
  pump->send("{\"id\":null,\"err\":\"unreadable\"}");
  ASSERT_TRUE(pump_messages_until([&] { return received.size() >= 3; }));
  EXPECT_EQ(received,
            (std::vector<std::string>{"{\"id\":1,\"err\":\"first\"}", "{\"id\":2,\"ok\":true}",
                                      "{\"id\":null,\"err\":\"unreadable\"}"}));

  // Once the pump is gone the page is gone: later replies are refused, nothing arrives.
  pump.reset();
  EXPECT_FALSE(queue->push({runtime::MessageKind::reply_ok, 3, "", "null"}));
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_EQ(received.size(), 3u);
}

TEST(ThreadTasks, TasksRunInTheOrderPostedAndAreDroppedWithTheirWindow) {
  std::unique_ptr<ThreadTasks> tasks = make_tasks();
  ASSERT_NE(tasks, nullptr);
  std::vector<int> ran;
  std::thread poster([&] {
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(tasks->post([&ran, i] { ran.push_back(i); }));
  });
  poster.join();
  ASSERT_TRUE(pump_messages_until([&] { return ran.size() >= 100; }));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(ran[i], i);

  // A task that never ran still releases what it holds: a reply it carried answers as
  // dropped.
  auto queue = std::make_shared<runtime::OutboundQueue>();
  auto held = std::make_shared<runtime::ReplyHandle>(queue, 9);
  EXPECT_TRUE(tasks->post([held] { held->resolve("null"); }));
  held.reset();
  tasks.reset();
  std::optional<runtime::Message> answer = queue->try_pop();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, runtime::MessageKind::reply_err);
  EXPECT_EQ(answer->id, 9u);
}

}  // namespace
}  // namespace corvantix::desktop::webview2
