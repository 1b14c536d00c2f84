#pragma once
// Fakes of the Task Scheduler port and of the executable path it hands to tasks.
//
// A Task Scheduler that records every schtasks.exe argument vector and answers from a
// script per verb ("/Create", "/Delete", "/Query"); unscripted calls succeed silently.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell_identity.h"
#include "platform/task_scheduler.h"

namespace corvantix::testing {

class FakeScheduler final : public platform::TaskScheduler {
 public:
  std::string program = "C:\\Program Files\\Corvantix\\corvantix.exe";
  std::optional<std::string> program_error;
  std::optional<std::string> spawn_error;
  std::map<std::string, platform::ProcessOutput> answers;  // by verb

  Result<std::string> task_program() const override {
    if (program_error) return make_error(*program_error);
    return program;
  }
  Result<platform::ProcessOutput> run_schtasks(
      const std::vector<std::string>& args) const override {
    std::lock_guard lock(mutex_);
    calls_.push_back(args);
    if (spawn_error) return make_error(*spawn_error);
    auto it = args.empty() ? answers.end() : answers.find(args[0]);
    if (it == answers.end()) return platform::ProcessOutput{0, {}, {}};
    return it->second;
  }
  std::vector<std::vector<std::string>> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<std::vector<std::string>> calls_;
};

// A shell identity whose running executable is whatever the test says.
class FixedIdentity final : public platform::ShellIdentity {
 public:
  Result<std::string> exe = std::string("C:\\Program Files\\Corvantix\\corvantix.exe");
  Result<std::string> current_executable() const override { return exe; }
  std::uint32_t set_process_app_id(const std::string&) const override { return 0; }
  Status write_shortcut(const platform::ShortcutSpec&) const override { return Status::success(); }
};

}  // namespace corvantix::testing
