/*
 * Replaces ports of platform::Context with fakes that answer from values given at construction, so
 * the code above them can be tested without a real clock, shell or child process. A test moves a
 * fake into the context and, where it wants to see the calls afterwards, keeps a raw pointer to
 * it. The port methods that record are const, so the records are mutable members guarded by a
 * mutex. Their accessors return copies made under the same lock, which lets a test read them while
 * other threads still call the port.
 */
#pragma once
// Small fakes of single ports for the shell and path tests: a fixed clock, a
// PowerShell that answers recorded output, fixed known folders, an exact-name
// environment, and a process launcher that records what it was asked to start.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/context.h"

namespace corvantix::testing {

// Always the same instant; local time is UTC.
class FixedClock final : public platform::Clock {
 public:
  // The instant is fixed for the life of the object, so entries written one after the other carry
  // equal time stamps.
  explicit FixedClock(platform::TimePoint at) : at_(at) {}
  platform::TimePoint now() const override { return at_; }
  platform::LocalTime to_local(platform::TimePoint t) const override {
    using namespace std::chrono;
    // floor rounds towards the past even for instants before 1970, so the rest of the day is never
    // negative. For 2024-03-05 07:08:09.123999999 the day is 2024-03-05 and the rest splits into
    // 7, 8, 9 and 123999999 ns.
    const auto day = floor<days>(t);
    const year_month_day ymd(day);
    const hh_mm_ss<nanoseconds> hms(duration_cast<nanoseconds>(t - day));
    platform::LocalTime out;
    out.year = static_cast<int>(ymd.year());
    // The chrono month and day convert explicitly to unsigned only, hence the two casts.
    out.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    out.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    out.hour = static_cast<int>(hms.hours().count());
    out.minute = static_cast<int>(hms.minutes().count());
    out.second = static_cast<int>(hms.seconds().count());
    out.nanosecond = static_cast<int>(hms.subseconds().count());
    return out;
  }
  // The argument is ignored, so converting back gives the right instant only for the local time of
  // the fixed instant itself.
  platform::TimePoint from_local(const platform::LocalTime&) const override { return at_; }

 private:
  platform::TimePoint at_;
};

// 2024-03-05 07:08:09 UTC plus `nanoseconds`.
inline platform::TimePoint sample_instant(long long nanoseconds) {
  using namespace std::chrono;
  // The base has whole seconds; adding the nanoseconds refines it, and the cast then brings it to
  // the tick of the platform's time point. An argument of 45'600'000 gives 07:08:09.0456.
  const auto base = sys_days(year(2024) / March / 5) + hours(7) + minutes(8) + seconds(9);
  return time_point_cast<platform::TimePoint::duration>(base +
                                                        std::chrono::nanoseconds(nanoseconds));
}

// Answers every request with one recorded result and keeps the requests.
class RecordedPowerShell final : public platform::PowerShell {
 public:
  // The answer may also be an error, which makes each run look like a shell that could not be
  // used.
  explicit RecordedPowerShell(Result<platform::ProcessOutput> answer)
      : answer_(std::move(answer)) {}
  // Wraps the text as the standard output of a run that ended with code 0 and left the other
  // stream empty.
  static std::unique_ptr<RecordedPowerShell> printing(std::string out) {
    return std::make_unique<RecordedPowerShell>(platform::ProcessOutput{0, std::move(out), {}});
  }
  Result<platform::ProcessOutput> run(const platform::PowerShellRequest& request) const override {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    // The answer is copied and not used up, so any number of calls get the same one.
    return answer_;
  }
  std::vector<platform::PowerShellRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  Result<platform::ProcessOutput> answer_;
  mutable std::mutex mutex_;
  mutable std::vector<platform::PowerShellRequest> requests_;
};

class FixedFolders final : public platform::KnownFolders {
 public:
  explicit FixedFolders(std::map<platform::KnownFolder, std::string> paths)
      : paths_(std::move(paths)) {}
  std::optional<std::string> path(platform::KnownFolder folder) const override {
    auto it = paths_.find(folder);
    // A folder left out of the map is reported as unresolved, which is how a test reaches the
    // fallback paths.
    if (it == paths_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<platform::KnownFolder, std::string> paths_;
};

// Names compare exactly, as on Linux, so a test sees which spelling was asked for.
class ExactEnvironment final : public platform::Environment {
 public:
  explicit ExactEnvironment(std::map<std::string, std::string> vars) : vars_(std::move(vars)) {}
  std::optional<std::string> get(const std::string& name) const override {
    std::lock_guard lock(mutex_);
    // The name is recorded before the lookup, so names that are not set show up in asked() too.
    asked_.push_back(name);
    auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return it->second;
  }
  void set(const std::string& name, const std::string& value) override { vars_[name] = value; }
  void unset(const std::string& name) override { vars_.erase(name); }
  std::vector<std::pair<std::string, std::string>> all() const override {
    return {vars_.begin(), vars_.end()};
  }
  std::vector<std::string> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  std::map<std::string, std::string> vars_;
  mutable std::mutex mutex_;
  mutable std::vector<std::string> asked_;
};

// Records each start; starting fails with `start_error` when one is given, else the
// child has already ended.
class RecordingLauncher final : public platform::ProcessLauncher {
 public:
  explicit RecordingLauncher(std::optional<std::string> start_error = std::nullopt)
      : start_error_(std::move(start_error)) {}

  Result<platform::ProcessOutput> run(const platform::ProcessSpec& spec) const override {
    // Recording comes before the error check in all three ways of starting, so a start that is
    // refused is still listed in started().
    record(spec);
    if (start_error_) return make_error(*start_error_);
    return platform::ProcessOutput{0, {}, {}};
  }
  // The two line handlers are left unnamed because they are never called: the child yields an exit
  // code but no output lines.
  Result<std::unique_ptr<platform::ChildProcess>> start(const platform::ProcessSpec& spec,
                                                        platform::LineHandler,
                                                        platform::LineHandler) const override {
    record(spec);
    if (start_error_) return make_error(*start_error_);
    return std::unique_ptr<platform::ChildProcess>(std::make_unique<EndedChild>());
  }
  Result<std::uint32_t> spawn_detached(const platform::ProcessSpec& spec) const override {
    record(spec);
    if (start_error_) return make_error(*start_error_);
    return 1u;
  }
  bool kill_tree(std::uint32_t) const override { return false; }
  std::optional<std::string> find_in_path(const std::string&) const override {
    return std::nullopt;
  }
  std::string system_program(const std::string& name) const override {
    // The path is only put together, for example C:\Windows\System32\cmd.exe for "cmd.exe";
    // nothing checks that the program exists.
    return "C:\\Windows\\System32\\" + name;
  }
  std::vector<platform::ProcessSpec> started() const {
    std::lock_guard lock(mutex_);
    return started_;
  }

 private:
  // wait() returns 0 at once and kill_tree() reports false, since there is nothing left to stop.
  class EndedChild final : public platform::ChildProcess {
   public:
    std::uint32_t pid() const override { return 4242; }
    int wait() override { return 0; }
    bool kill_tree() override { return false; }
  };
  void record(const platform::ProcessSpec& spec) const {
    std::lock_guard lock(mutex_);
    started_.push_back(spec);
  }

  std::optional<std::string> start_error_;
  mutable std::mutex mutex_;
  mutable std::vector<platform::ProcessSpec> started_;
};

}  // namespace corvantix::testing
