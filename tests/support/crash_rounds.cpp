#include "support/crash_rounds.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace corvantix::testing {

namespace {

// The round numbers a child printed, handed from its reader thread.
class Confirmations {
 public:
  void add(const std::string& line) {
    std::lock_guard lock(mutex_);
    last_ = std::stoull(line);
    ++count_;
    changed_.notify_all();
  }
  // False when the child went quiet: a guard against a hang, not a pause.
  bool wait_for(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return count_ >= count; });
  }
  std::uint64_t last_or(std::uint64_t none) {
    std::lock_guard lock(mutex_);
    return count_ == 0 ? none : last_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t last_ = 0;
  int count_ = 0;
};

}  // namespace

void run_crash_rounds(const platform::ProcessLauncher& launcher, const CrashRounds& options,
                      const std::function<platform::ProcessSpec(std::uint64_t first)>& spec_for,
                      const std::function<void(std::uint64_t confirmed)>& check) {
  std::mt19937 random(options.seed);
  std::uint64_t confirmed = 0;
  for (int kill = 0; kill < options.kills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill) + " after round " + std::to_string(confirmed));
    Confirmations rounds;
    std::string errors;
    auto child = launcher.start(
        spec_for(confirmed + 1), [&rounds](const std::string& line) { rounds.add(line); },
        [&errors](const std::string& line) { errors += line + "\n"; });
    ASSERT_TRUE(child) << child.error();
    const int wanted = std::uniform_int_distribution<int>(0, options.max_rounds_per_child)(random);
    const bool came = rounds.wait_for(wanted);
    // The random delay places the kill somewhere inside the next round's writes.
    std::this_thread::sleep_for(std::chrono::microseconds(
        std::uniform_int_distribution<int>(0, options.max_delay_us)(random)));
    (*child)->kill_tree();
    const int code = (*child)->wait();
    ASSERT_TRUE(came) << "the child confirmed no round for a minute (exit " << code << ")\n"
                      << errors;
    ASSERT_TRUE(errors.empty()) << errors;
    confirmed = rounds.last_or(confirmed);
    check(confirmed);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace corvantix::testing
