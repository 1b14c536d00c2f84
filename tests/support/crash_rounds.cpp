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
    rounds_.push_back(std::stoull(line));
    changed_.notify_all();
  }
  // False when the child went quiet: a guard against a hang, not a pause.
  bool wait_for(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::minutes(1),
                             [&] { return static_cast<int>(rounds_.size()) >= count; });
  }
  std::vector<std::uint64_t> rounds() {
    std::lock_guard lock(mutex_);
    return rounds_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint64_t> rounds_;
};

}  // namespace

void run_crash_rounds(const platform::ProcessLauncher& launcher, const CrashRounds& options,
                      const std::function<platform::ProcessSpec(std::uint64_t first)>& spec_for,
                      const std::function<void(const Confirmed& confirmed)>& check) {
  std::mt19937 random(options.seed);
  Confirmed confirmed;
  std::uint64_t first = 1;
  for (int kill = 0; kill < options.kills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill) + " after round " + std::to_string(confirmed.last));
    Confirmations rounds;
    std::string errors;
    auto child = launcher.start(
        spec_for(first), [&rounds](const std::string& line) { rounds.add(line); },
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
    const std::vector<std::uint64_t> done = rounds.rounds();
    confirmed.rounds.insert(confirmed.rounds.end(), done.begin(), done.end());
    if (!done.empty()) confirmed.last = done.back();
    // The killed child may have begun the round after its last.
    confirmed.begun = done.empty() ? first : done.back() + 1;
    first = confirmed.begun + 1;
    check(confirmed);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace corvantix::testing
