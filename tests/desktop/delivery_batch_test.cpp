// Outbound texts cross to the window's thread in the order they were added, with one
// scheduled drain for everything that waits.
#include "desktop/delivery_batch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvantix::desktop {
namespace {

TEST(DeliveryBatch, OneDrainServesEverythingAddedBeforeIt) {
  DeliveryBatch batch;
  EXPECT_TRUE(batch.add("a"));
  EXPECT_FALSE(batch.add("b"));  // the drain asked for by "a" takes it too
  EXPECT_FALSE(batch.add("c"));
  EXPECT_EQ(batch.take(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(batch.add("d"));  // after a drain, a new one is needed
  EXPECT_EQ(batch.take(), std::vector<std::string>{"d"});
  EXPECT_TRUE(batch.take().empty());
}

// A producer thread and a "window thread" that drains whenever it is asked to, as the
// toolkit would run the scheduled callbacks: every text arrives once, in order.
TEST(DeliveryBatch, TextsFromAnotherThreadArriveOnceAndInOrder) {
  constexpr int kCount = 20000;
  DeliveryBatch batch;
  std::mutex mutex;
  std::condition_variable wake;
  int drains_asked = 0;
  bool done = false;

  std::thread producer([&] {
    for (int i = 0; i < kCount; ++i) {
      if (batch.add(std::to_string(i))) {
        std::lock_guard lock(mutex);
        ++drains_asked;
        wake.notify_one();
      }
    }
    std::lock_guard lock(mutex);
    done = true;
    wake.notify_one();
  });

  std::vector<std::string> received;
  int drains_run = 0;
  for (;;) {
    std::unique_lock lock(mutex);
    wake.wait(lock, [&] { return drains_run < drains_asked || done; });
    const bool finished = done && drains_run == drains_asked;
    const bool asked = drains_run < drains_asked;
    if (asked) ++drains_run;
    lock.unlock();
    if (asked) {
      for (std::string& text : batch.take()) received.push_back(std::move(text));
    }
    if (finished) break;
  }
  producer.join();

  ASSERT_EQ(received.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(received[i], std::to_string(i));
}

}  // namespace
}  // namespace corvantix::desktop
