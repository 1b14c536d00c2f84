// The snapshot run: every probe on a thread of its own, events in finishing order, the
// snapshot in table order, a failed probe as the placeholder.
#include "health/health_snapshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "common/fake_ports.h"
#include "support/temp_root.h"

namespace corvantix::health {
namespace {

// Opened one at a time by the test; a probe waits for its own.
class Gates {
 public:
  // Every gate starts closed, so a probe that reaches wait blocks until the test opens its index.
  explicit Gates(std::size_t n) : open_(n, false) {}
  void open(std::size_t i) {
    std::lock_guard lock(mutex_);
    open_[i] = true;
    // All probes sleep on one condition variable, so all are woken and each rechecks its own gate.
    // Waking just one could pick a probe whose gate is still closed and leave the right one
    // asleep.
    cv_.notify_all();
  }
  void wait(std::size_t i) {
    // A timeout records a failure but returns from wait alone, so the probe then carries on
    // instead of blocking its thread for good.
    std::unique_lock lock(mutex_);
    // Guards a hang only.
    ASSERT_TRUE(cv_.wait_for(lock, std::chrono::seconds(60), [&] { return open_[i]; }));
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<bool> open_;
};

HealthMetric metric(std::size_t i) {
  HealthMetric m;
  m.id = "p" + std::to_string(i);
  m.status = "ok";
  return m;
}

TEST(HealthSnapshot, EventsComeAsProbesFinishAndTheSnapshotKeepsTableOrder) {
  constexpr std::size_t kThrows = 4;
  Gates gates(11);
  std::vector<ProbeCall> calls;
  for (std::size_t i = 0; i < 11; ++i) {
    // The index is copied because the loop has moved on by the time the probe runs; gates is held
    // by reference and has to outlive the run thread.
    calls.push_back([&gates, i] {
      gates.wait(i);
      if (i == kThrows) throw std::runtime_error("probe crashed");
      return metric(i);
    });
  }
  std::mutex mutex;
  std::condition_variable heard;
  std::vector<std::string> events;
  const MetricListener listener = [&](const HealthMetric& m) {
    // The test thread reads events in its wait predicate while probes are still reporting, so both
    // sides take this mutex.
    std::lock_guard lock(mutex);
    events.push_back(m.id);
    heard.notify_all();
  };
  testing::TempRoot root;
  root.ctx().clock = std::make_unique<testing::FixedClock>(testing::sample_instant(0));
  // Written by the run thread and read after join, which is why it needs no lock.
  HealthSnapshot snapshot;
  std::thread run([&] { snapshot = collect_health_snapshot(root.ctx(), calls, listener); });

  const std::size_t order[] = {10, 3, kThrows, 7, 0, 9, 1, 8, 2, 6, 5};
  std::vector<std::string> expected_events;
  for (std::size_t i : order) {
    gates.open(i);
    // The throwing probe reports no event, so waiting for one would run into the timeout. The
    // final comparison of events shows that it stayed silent.
    if (i == kThrows) continue;
    expected_events.push_back("p" + std::to_string(i));
    std::unique_lock lock(mutex);
    // The next gate stays closed until this event has been heard, which fixes the finishing order.
    // Without the wait, probes 10 and 3 could report either way round.
    ASSERT_TRUE(heard.wait_for(lock, std::chrono::seconds(60),
                               [&] { return events.size() == expected_events.size(); }));
  }
  run.join();

  EXPECT_EQ(events, expected_events);
  ASSERT_EQ(snapshot.metrics.size(), 11u);
  for (std::size_t i = 0; i < 11; ++i) {
    // Position follows the table, not the finish: p0 is opened fifth yet sits at index 0, and
    // index 4 holds the placeholder.
    EXPECT_EQ(snapshot.metrics[i], i == kThrows ? probe_failure_placeholder() : metric(i)) << i;
  }
  EXPECT_EQ(snapshot.generated_at, "2024-03-05 07:08:09");
}

TEST(HealthSnapshot, WithoutPowerShellTheElevenCardsTakeTheirNoOutputForms) {
  testing::TempRoot root;
  std::vector<std::string> events;
  std::mutex mutex;
  const HealthSnapshot snapshot = collect_health_snapshot(
      root.ctx(), health_probe_calls(system_probe_script_runner(root.ctx())),
      [&](const HealthMetric& m) {
        std::lock_guard lock(mutex);
        events.push_back(m.id);
      });
  std::vector<std::string> ids;
  for (const HealthMetric& m : snapshot.metrics) ids.push_back(m.id);
  EXPECT_EQ(ids,
            (std::vector<std::string>{"drives", "smart", "battery", "memory", "thermal", "network",
                                      "drivers", "updates", "reboot", "defender", "bsod"}));
  // Finishing order is not controlled here, so both lists are sorted before comparing. ids may be
  // sorted only now, after its table order has been checked.
  std::sort(events.begin(), events.end());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(events, ids);
  // Index 8 is reboot, which reads as ok without output; index 2 is battery, which is marked as
  // not applicable.
  EXPECT_EQ(snapshot.metrics[8].status, "ok");
  EXPECT_EQ(snapshot.metrics[2].applicable, false);
}

}  // namespace
}  // namespace corvantix::health
