// The "scan://progress" payloads and the throttle of "scanning" events, on a clock the
// test moves by hand.
#include "modules/scan_progress.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "modules/scan_hooks.h"

namespace corvantix {
namespace {

using namespace std::chrono_literals;

// Each payload lists its values as bytes, current path, elapsed milliseconds, items, module id,
// module name and phase, while the text sorts the keys. An absent path leaves `currentPath` out
// instead of writing null. In the raw strings two backslashes are the JSON escape of one, and the
// largest 64-bit byte count must keep all twenty digits, which a detour through a double would
// round.
TEST(ScanProgressPayload, KeysAreWrittenInAlphabeticalOrder) {
  struct Case {
    ScanProgressPayload payload;
    std::string text;
  };
  const Case cases[] = {
      {{0, std::nullopt, 0, 0, "system-junk", "System Junk", ScanPhase::started},
       R"({"bytes":0,"durationMs":0,"items":0,"moduleId":"system-junk",)"
       R"("moduleName":"System Junk","phase":"started"})"},
      {{4096, "C:\\Temp\\a.tmp", 250, 3, "m", "M", ScanPhase::scanning},
       R"({"bytes":4096,"currentPath":"C:\\Temp\\a.tmp","durationMs":250,"items":3,)"
       R"("moduleId":"m","moduleName":"M","phase":"scanning"})"},
      {{std::numeric_limits<std::uint64_t>::max(), std::nullopt, 1234, 7, "m", "M",
        ScanPhase::completed},
       R"({"bytes":18446744073709551615,"durationMs":1234,"items":7,"moduleId":"m",)"
       R"("moduleName":"M","phase":"completed"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(encode_scan_progress(c.payload), c.text);
}

TEST(WholeMilliseconds, RoundDownAndNeverGoBelowZero) {
  // 199999 us is 199.999 ms and gives 199, so the throttle cannot fire a microsecond early. With
  // the ends swapped the answer is 0, where an unsigned subtraction would wrap to a huge gap.
  const SteadyTime t0{};
  EXPECT_EQ(whole_ms_between(t0, t0 + 199999us), 199u);
  EXPECT_EQ(whole_ms_between(t0, t0 + 200ms), 200u);
  EXPECT_EQ(whole_ms_between(t0 + 5ms, t0), 0u);
  EXPECT_EQ(whole_ms_between(t0, t0), 0u);
}

// A context on a clock that only moves when the test says so, keeping every payload.
class Throttle : public ::testing::Test {
 protected:
  // The context reads the clock once as it is built, and that reading serves as both the start and
  // the last event. A test therefore moves `now_` after calling this, and reads its own start
  // before the first move.
  ScanProgressContext make() {
    return ScanProgressContext([this](std::string p) { payloads_.push_back(std::move(p)); }, "m",
                               "M", flag_, [this] { return now_; });
  }

  static std::string scanning(std::uint64_t bytes, const std::string& path, std::uint64_t ms,
                              std::uint64_t items) {
    return encode_scan_progress({bytes, path, ms, items, "m", "M", ScanPhase::scanning});
  }

  // One hour past the epoch, which leaves room for a test to turn the clock back without reaching
  // negative times.
  SteadyTime now_ = SteadyTime{} + 1h;
  runtime::CancelFlag flag_;
  std::vector<std::string> payloads_;
};

TEST_F(Throttle, EmitsOnlyOnceTwoHundredMillisecondsHavePassedSinceTheLastEvent) {
  struct Step {
    std::chrono::microseconds advance;  // before the item is counted
    std::uint64_t bytes;
    bool emits;
  };
  // Items between events are still added up. The third step reports 10 + 20 + 30 = 60 bytes, 3
  // items and 200 ms; the sixth reports 210 bytes, 6 items and 400 ms. The last item raises the
  // totals to 8 items and 360 bytes without sending anything.
  const Step steps[] = {
      {0ms, 10, false},      // at the start
      {199ms, 20, false},    // 199 ms: not yet
      {1ms, 30, true},       // 200 ms since the start
      {150ms, 40, false},    // 150 ms since that event
      {49999us, 50, false},  // 199.999 ms: whole milliseconds only
      {1us, 60, true},       // 200 ms
      {10s, 70, true},       // long gaps emit once, for the item just counted
      {0ms, 80, false},
  };
  ScanProgressContext context = make();
  std::vector<std::string> expected;
  std::uint64_t items = 0, bytes = 0;
  const SteadyTime start = now_;
  for (const Step& s : steps) {
    now_ += s.advance;
    ++items;
    bytes += s.bytes;
    const std::string path = "C:\\f" + std::to_string(items);
    context.counted(path, s.bytes);
    if (s.emits) expected.push_back(scanning(bytes, path, whole_ms_between(start, now_), items));
  }
  EXPECT_EQ(payloads_, expected);
  EXPECT_EQ(context.items(), 8u);
  EXPECT_EQ(context.bytes(), 360u);
}

TEST_F(Throttle, AClockThatReadsEarlierCountsAsNoTimePassed) {
  ScanProgressContext context = make();
  now_ -= 5s;
  context.counted("C:\\a", 1);
  EXPECT_TRUE(payloads_.empty());
  now_ += 5s + 200ms;  // 200 ms after the start, which was also the last event
  context.counted("C:\\b", 1);
  EXPECT_EQ(payloads_, std::vector<std::string>{scanning(2, "C:\\b", 200, 2)});
}

TEST_F(Throttle, BytesStopAtTheLargestValueInsteadOfWrapping) {
  ScanProgressContext context = make();
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // max - 1 plus 5 would wrap to 3, and the third item would make that 8. Held at the maximum, the
  // total stays put while the item count still reaches 3.
  context.counted("C:\\a", max - 1);
  context.counted("C:\\b", 5);
  now_ += 200ms;
  context.counted("C:\\c", 5);
  EXPECT_EQ(context.bytes(), max);
  EXPECT_EQ(payloads_, std::vector<std::string>{scanning(max, "C:\\c", 200, 3)});
}

TEST_F(Throttle, OnlyTheThreadThatCarriesTheContextSeesItsFlagAndCountsIntoIt) {
  ScanProgressContext context = make();
  flag_.cancel();
  ScopedScanProgress installed(context);
  // Starts as true, so the false expected below can only have been written by the other thread.
  // Joining before the check makes that write visible here.
  bool other_sees_cancel = true;
  std::thread other([&] {
    other_sees_cancel = is_scan_cancelled();
    emit_scan_progress("C:\\other", 100);
  });
  other.join();
  EXPECT_FALSE(other_sees_cancel);
  EXPECT_EQ(context.items(), 0u);
  EXPECT_TRUE(is_scan_cancelled());
  emit_scan_progress("C:\\mine", 100);
  EXPECT_EQ(context.items(), 1u);
}

TEST(ScanProgressContextSlot, IsEmptyAgainOnceTheScopeEnds) {
  runtime::CancelFlag flag;
  // The flag stays cancelled throughout, so the false answer after the scope shows that the
  // context is no longer installed, not that the request was withdrawn.
  flag.cancel();
  ScanProgressContext context({}, "m", "M", flag, steady_now);
  {
    ScopedScanProgress installed(context);
    EXPECT_TRUE(is_scan_cancelled());
  }
  EXPECT_FALSE(is_scan_cancelled());
  emit_scan_progress("C:\\after", 1);
  EXPECT_EQ(context.items(), 0u);
}

}  // namespace
}  // namespace corvantix
