// Sleep and wake over a process list whose native calls answer what the test says: the
// texts of a missing export and of a failed status, the lease rewritten with only the
// processes actually suspended, and a lease instance without a start time.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cleanup/cleanup_fixture.h"
#include "performance/running_app_stores.h"
#include "performance/sleep_wake.h"
#include "support/private_data_folder.h"
#include "support/temp_root.h"

namespace corvantix::performance {
namespace {

// Status of the native call per pid (none: not exported); pids listed with a start time.
struct Scripted {
  std::map<std::uint32_t, std::uint64_t> listed;
  std::map<std::uint32_t, std::optional<std::int32_t>> status;
  std::vector<std::string> calls;
};

class ScriptedHandle final : public platform::SuspendHandle {
 public:
  ScriptedHandle(Scripted& s, std::uint32_t pid) : s_(s), pid_(pid) {}
  std::optional<std::int32_t> suspend() const override { return call("suspend"); }
  std::optional<std::int32_t> resume() const override { return call("resume"); }

 private:
  std::optional<std::int32_t> call(const char* what) const {
    s_.calls.push_back(std::string(what) + " " + std::to_string(pid_));
    const auto it = s_.status.find(pid_);
    return it == s_.status.end() ? std::optional<std::int32_t>(0) : it->second;
  }
  Scripted& s_;
  std::uint32_t pid_;
};

class ScriptedList final : public platform::ProcessList {
 public:
  explicit ScriptedList(Scripted& s) : s_(s) {}
  std::vector<platform::ProcessSample> refresh_all() override {
    std::vector<platform::ProcessSample> out;
    for (const auto& [pid, start] : s_.listed) out.push_back(*refresh_one(pid));
    return out;
  }
  std::optional<platform::ProcessSample> refresh_one(std::uint32_t pid) override {
    const auto it = s_.listed.find(pid);
    if (it == s_.listed.end()) return std::nullopt;
    platform::ProcessSample p;
    p.pid = pid;
    p.parent_pid = 4;
    p.owner_sid = "S-1-5-21-7";
    p.start_time = it->second;
    return p;
  }
  std::optional<std::uint32_t> session_of(std::uint32_t) const override { return 1; }
  std::uint64_t total_memory() const override { return 0; }
  std::uint32_t logical_processors() const override { return 1; }
  Result<std::unique_ptr<platform::SuspendHandle>> open_for_suspend(
      std::uint32_t pid) const override {
    if (pid == 66) return make_error("Access is denied. (0x80070005)");
    return std::unique_ptr<platform::SuspendHandle>(std::make_unique<ScriptedHandle>(s_, pid));
  }

 private:
  Scripted& s_;
};

class SleepWakeNative : public ::testing::Test {
 protected:
  SleepWakeNative() : list_(script_), ports_{root_.ctx(), list_, locks_, own_} {
    testing::use_private_data_folder(root_);
  }

  testing::TempRoot root_;
  testing::InProcessLocks locks_;
  Scripted script_;
  ScriptedList list_;
  OwnIdentity own_{1, true, 1, "S-1-5-21-7"};
  SleepPorts ports_;
};

TEST_F(SleepWakeNative, RecordsOnlyTheProcessesActuallySuspended) {
  script_.listed = {{10, 100}, {11, 110}, {12, 120}, {66, 660}};
  script_.status = {{11, std::nullopt}, {12, static_cast<std::int32_t>(0xC0000022u)}};
  const SleepWakeResult r = sleep_app_processes(ports_, "C:\\Apps\\Tool.exe",
                                                {{66, 660}, {10, 100}, {11, 110}, {12, 120}});
  EXPECT_EQ(r, (SleepWakeResult{1, 3, "OpenProcess(66): Access is denied. (0x80070005)"}));
  const std::vector<SleepingApp> leases = read_sleep_leases(root_.ctx());
  ASSERT_EQ(leases.size(), 1u);
  EXPECT_EQ(leases[0].instances, (std::vector<ProcInstance>{{10, 100}}));

  const SleepWakeResult texts =
      sleep_app_processes(ports_, "c:\\apps\\tool.exe", {{11, 110}, {12, 120}});
  EXPECT_EQ(texts, (SleepWakeResult{0, 2, "NtSuspendProcess not exported from ntdll"}));
  EXPECT_EQ(sleep_app_processes(ports_, "c:\\apps\\tool.exe", {{12, 120}}).error,
            "NtSuspendProcess failed: 0xc0000022");
  // A sleep that suspended nothing leaves the earlier lease as it was.
  EXPECT_EQ(read_sleep_leases(root_.ctx()), leases);
}

TEST_F(SleepWakeNative, ChecksSessionAndOwnerBeforeTheStartTime) {
  script_.listed = {{10, 100}};
  OwnIdentity other_session{1, true, 2, "S-1-5-21-7"};
  EXPECT_EQ(sleep_app_processes({root_.ctx(), list_, locks_, other_session}, "c:\\a.exe", {{10, 1}})
                .error,
            "pid 10 is not in our session");
  OwnIdentity no_owner{1, true, 1, ""};
  EXPECT_EQ(
      sleep_app_processes({root_.ctx(), list_, locks_, no_owner}, "c:\\a.exe", {{10, 1}}).error,
      "pid 10 is not owned by us");
  EXPECT_TRUE(script_.calls.empty());
}

TEST_F(SleepWakeNative, WakeResumesAnInstanceWithoutStartTimeThatIsNoLongerListed) {
  script_.listed = {{20, 200}};
  script_.status = {{21, std::nullopt}, {22, -5}};
  ASSERT_TRUE(write_sleep_leases(
      root_.ctx(), {SleepingApp{"c:\\a.exe",
                                "a",
                                "c:\\a.exe",
                                {{30, 0}, {31, 9}, {20, 999}, {66, 0}, {21, 0}, {22, 0}},
                                1}}));
  const SleepWakeResult r = wake_app_processes(ports_, "C:\\A.EXE");
  EXPECT_EQ(r, (SleepWakeResult{1, 5, "NtResumeProcess not exported from ntdll"}));
  EXPECT_EQ(script_.calls, (std::vector<std::string>{"resume 30", "resume 21", "resume 22"}));
  EXPECT_TRUE(read_sleep_leases(root_.ctx()).empty());

  ASSERT_TRUE(
      write_sleep_leases(root_.ctx(), {SleepingApp{"c:\\a.exe", "a", "c:\\a.exe", {{22, 0}}, 1}}));
  EXPECT_EQ(wake_app_processes(ports_, "c:\\a.exe").error, "NtResumeProcess failed: 0xfffffffb");
}

}  // namespace
}  // namespace corvantix::performance
