// Sleep and wake over a process list whose native calls answer what the test says: the
// texts of a missing export and of a failed status, the lease rewritten with only the
// processes actually suspended, and a lease instance without a start time.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "cleanup/cleanup_fixture.h"
#include "performance/protected_processes.h"
#include "performance/running_app_stores.h"
#include "performance/sleep_wake.h"
#include "support/private_data_folder.h"
#include "support/temp_root.h"

namespace corvantix::performance {
namespace {

// Status of the native call per pid (none: not exported); pids listed with a start time,
// by default as processes of C:\Apps\Tool.exe started by pid 4 and owned by the user.
struct Scripted {
  // Maps a pid to its start time. A pid that is absent here is not running as far as the list
  // knows, though it can still be opened.
  std::map<std::uint32_t, std::uint64_t> listed;
  // There are three outcomes: a pid that is absent succeeds with status 0, one mapped to nullopt
  // lacks the native export, and one mapped to a number gets that status.
  std::map<std::uint32_t, std::optional<std::int32_t>> status;
  // A pid that is absent gets the default path, while one mapped to nullopt has a path that cannot
  // be read.
  std::map<std::uint32_t, std::optional<std::string>> exe;
  std::map<std::uint32_t, std::string> owner;
  std::map<std::uint32_t, std::uint32_t> parent;
  std::set<std::uint32_t> ended;  // opened, then ended: their handle is no longer running
  // Native calls in the order they were made, so a test can show that a refused process was not
  // touched at all.
  std::vector<std::string> calls;
};

class ScriptedHandle final : public platform::SuspendHandle {
 public:
  // The handle refers to the test's script and copies nothing, so its answers follow later changes
  // and its calls land in the shared log.
  ScriptedHandle(Scripted& s, std::uint32_t pid) : s_(s), pid_(pid) {}
  std::optional<std::int32_t> suspend() const override { return call("suspend"); }
  std::optional<std::int32_t> resume() const override { return call("resume"); }
  bool running() const override { return !s_.ended.contains(pid_); }

 private:
  std::optional<std::int32_t> call(const char* what) const {
    // Logged before the status is looked up, so failing calls are recorded too.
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
    // The pids come from the listed map itself, so refresh_one has a value for each and may be
    // dereferenced.
    for (const auto& [pid, start] : s_.listed) out.push_back(*refresh_one(pid));
    return out;
  }
  std::optional<platform::ProcessSample> refresh_one(std::uint32_t pid) override {
    const auto it = s_.listed.find(pid);
    if (it == s_.listed.end()) return std::nullopt;
    platform::ProcessSample p;
    p.pid = pid;
    // The default parent 4 is not the program's pid 1, so a process counts as its descendant only
    // where a test says so.
    p.parent_pid = s_.parent.contains(pid) ? s_.parent.at(pid) : 4;
    p.owner_sid = s_.owner.contains(pid) ? s_.owner.at(pid) : std::string("S-1-5-21-7");
    p.exe_path =
        s_.exe.contains(pid) ? s_.exe.at(pid) : std::optional<std::string>("C:\\Apps\\Tool.exe");
    p.start_time = it->second;
    return p;
  }
  std::optional<std::uint32_t> session_of(std::uint32_t) const override { return 1; }
  std::uint64_t total_memory() const override { return 0; }
  std::uint32_t logical_processors() const override { return 1; }
  Result<std::unique_ptr<platform::SuspendHandle>> open_for_suspend(
      std::uint32_t pid) const override {
    // Pid 66 stands for a process that refuses access. Any other pid can be opened without being
    // listed, which the wake test relies on.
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
  // The list and the ports are built from members declared above them. Members are initialised in
  // declaration order, so this order must be kept.
  ScriptedList list_;
  // The session equals what session_of answers and the owner equals the default in refresh_one, so
  // a process passes both checks unless a test changes one side.
  OwnIdentity own_{1, true, 1, "S-1-5-21-7"};
  SleepPorts ports_;
};

TEST_F(SleepWakeNative, RecordsOnlyTheProcessesActuallySuspended) {
  script_.listed = {{10, 100}, {11, 110}, {12, 120}, {66, 660}};
  script_.status = {{11, std::nullopt}, {12, static_cast<std::int32_t>(0xC0000022u)}};
  // Pid 66 cannot be opened, 10 is suspended, 11 lacks the export and 12 gets a failed status: one
  // suspended, three skipped. The error kept is the first in request order, that of 66, and later
  // ones do not replace it.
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
  // The asked start time 1 is wrong as well, since pid 10 is listed with 100. Getting the session
  // text, and then the owner text, shows that both are checked before the start time.
  OwnIdentity other_session{1, true, 2, "S-1-5-21-7"};
  EXPECT_EQ(sleep_app_processes({root_.ctx(), list_, locks_, other_session}, "c:\\a.exe", {{10, 1}})
                .error,
            "pid 10 is not in our session");
  // An empty owner matches no process, so everything is refused.
  OwnIdentity no_owner{1, true, 1, ""};
  EXPECT_EQ(
      sleep_app_processes({root_.ctx(), list_, locks_, no_owner}, "c:\\a.exe", {{10, 1}}).error,
      "pid 10 is not owned by us");
  EXPECT_TRUE(script_.calls.empty());
}

TEST_F(SleepWakeNative, WakeResumesAnInstanceWithoutStartTimeThatIsNoLongerListed) {
  script_.listed = {{20, 200}};
  script_.status = {{21, std::nullopt}, {22, -5}};
  // Pid 30 is not listed, but without a recorded start time it is resumed anyway. Pid 31 has one
  // and is skipped as gone; pid 20 is listed with 200, not 999, so it is another process. Pid 66
  // cannot be opened, and 21 and 22 fail in the native call.
  ASSERT_TRUE(write_sleep_leases(
      root_.ctx(), {SleepingApp{"c:\\a.exe",
                                "a",
                                "c:\\a.exe",
                                {{30, 0}, {31, 9}, {20, 999}, {66, 0}, {21, 0}, {22, 0}},
                                1}}));
  const SleepWakeResult r = wake_app_processes(ports_, "C:\\A.EXE");
  // Pid 66 comes before 21, yet the error is that of 21: a failed opening during wake only counts
  // as skipped.
  EXPECT_EQ(r, (SleepWakeResult{1, 5, "NtResumeProcess not exported from ntdll"}));
  EXPECT_EQ(script_.calls, (std::vector<std::string>{"resume 30", "resume 21", "resume 22"}));
  // The lease is dropped although five of its six instances were not resumed, so a second wake
  // would find nothing to work on.
  EXPECT_TRUE(read_sleep_leases(root_.ctx()).empty());

  ASSERT_TRUE(
      write_sleep_leases(root_.ctx(), {SleepingApp{"c:\\a.exe", "a", "c:\\a.exe", {{22, 0}}, 1}}));
  // The status is printed as an unsigned 32-bit number: -5 becomes 4294967291, which is
  // 0xfffffffb.
  EXPECT_EQ(wake_app_processes(ports_, "c:\\a.exe").error, "NtResumeProcess failed: 0xfffffffb");
}

TEST_F(SleepWakeNative, RefusesWhatTheViewBlocksAndProcessesOfAnotherApp) {
  // Taken from the context and not spelled out, so the paths built here lie in the Windows folder
  // of whatever machine runs the test.
  const std::string windows = windows_folder(root_.ctx());
  const std::string explorer = windows + "\\explorer.exe";
  const std::string own_exe = "C:\\Program Files\\Corvantix\\Corvantix.exe";
  script_.listed = {{1, 1}, {40, 400}, {41, 410}, {42, 420}, {43, 0}, {44, 440}};
  script_.exe = {{1, own_exe},
                 {40, explorer},
                 {41, windows + "\\System32\\notepad.exe"},
                 {42, own_exe},
                 {44, std::nullopt}};
  struct Case {
    std::string app_id;
    ProcInstance instance;
    std::string error;
  };
  // Pid 40 is the shell. Asked for under a foreign id it is refused as not belonging, and only
  // under its own path as critical, so the id is compared first. Pid 42 is not the program's pid 1
  // but runs its executable. Pid 43 is refused although the asked start time 0 equals the listed
  // one, because zero means unreadable.
  const std::vector<Case> cases = {
      {"C:\\Harmless\\notepad-ish.exe", {40, 400}, "pid 40 does not belong to this app"},
      {explorer, {40, 400}, "pid 40 is a critical shell process"},
      {windows + "/System32/NOTEPAD.exe", {41, 410}, "pid 41 lives in a Windows system folder"},
      {own_exe, {42, 420}, "refuse to suspend Corvantix itself"},
      {"C:\\Apps\\Tool.exe", {43, 0}, "pid 43 has no readable start time"},
      {"C:\\Apps\\Tool.exe", {44, 440}, "pid 44 does not belong to this app"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sleep_app_processes(ports_, c.app_id, {c.instance}), (SleepWakeResult{0, 1, c.error}))
        << c.app_id;
  }
  EXPECT_TRUE(script_.calls.empty());
  // When nothing was suspended, no lease file is created.
  EXPECT_FALSE(root_.ctx().fs->exists(sleep_leases_path(root_.ctx())));
}

TEST_F(SleepWakeNative, ChecksTheProcessItHoldsNotOneThatTookOverItsId) {
  // Pid 50 ended once it was opened; the list's pid 50 is a newcomer of the same second.
  script_.listed = {{50, 500}};
  script_.ended = {50};
  // The asked and the listed start time are both 500, so only the running check on the opened
  // handle can expose the change.
  EXPECT_EQ(sleep_app_processes(ports_, "C:\\Apps\\Tool.exe", {{50, 500}}),
            (SleepWakeResult{0, 1, "pid 50 no longer alive"}));
  EXPECT_TRUE(script_.calls.empty());
}

TEST_F(SleepWakeNative, WakesAndResumesOnlyTheUsersOwnProcesses) {
  script_.listed = {{60, 600}, {61, 610}, {62, 620}};
  script_.owner = {{61, "S-1-5-18"}};
  script_.ended = {62};
  const std::vector<ProcInstance> instances{{60, 600}, {61, 610}, {62, 620}};
  ASSERT_TRUE(write_sleep_leases(root_.ctx(), {SleepingApp{"c:\\apps\\tool.exe", "tool",
                                                           "c:\\apps\\tool.exe", instances, 1}}));
  // Pid 61 belongs to another user and pid 62 has ended, so both are skipped. Neither counts as an
  // error, and the text stays empty.
  EXPECT_EQ(wake_app_processes(ports_, "C:\\Apps\\Tool.exe"),
            (SleepWakeResult{1, 2, std::nullopt}));
  EXPECT_EQ(script_.calls, std::vector<std::string>{"resume 60"});

  // The wake above removed the lease, so it is written again for the second way of resuming.
  ASSERT_TRUE(write_sleep_leases(root_.ctx(), {SleepingApp{"c:\\apps\\tool.exe", "tool",
                                                           "c:\\apps\\tool.exe", instances, 1}}));
  // This call takes no app id and works through the stored leases. It applies the same checks and
  // returns the number of processes resumed, here only pid 60.
  EXPECT_EQ(resume_leased_processes(ports_), 1u);
  EXPECT_EQ(script_.calls, (std::vector<std::string>{"resume 60", "resume 60"}));
}

TEST_F(SleepWakeNative, OnlyTheWebViewBelowTheWindowCountsAsTheProgramItself) {
  const std::string web_view =
      "C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\msedgewebview2.exe";
  // Pid 1 is this program: it runs the web view (70, whose renderer is 71) and started an
  // uninstaller (72) whose own child is 73.
  script_.listed = {{1, 1}, {70, 700}, {71, 710}, {72, 720}, {73, 730}};
  script_.exe = {
      {1, "C:\\Program Files\\Corvantix\\Corvantix.exe"}, {70, web_view}, {71, web_view}};
  // Both chains lead up to pid 1: 71 over 70, and 73 over 72. Descent alone must therefore not
  // block a process; it also has to run the web view's executable. Pids 72 and 73 have no entry in
  // exe and so run the default Tool.exe.
  script_.parent = {{70, 1}, {71, 70}, {72, 1}, {73, 72}};
  EXPECT_EQ(sleep_app_processes(ports_, web_view, {{70, 700}, {71, 710}}),
            (SleepWakeResult{0, 2, "refuse to suspend Corvantix itself"}));
  EXPECT_EQ(sleep_app_processes(ports_, "C:\\Apps\\Tool.exe", {{72, 720}, {73, 730}}),
            (SleepWakeResult{2, 0, std::nullopt}));
  // The log holds no call for 70 or 71, so the web view was refused before anything was suspended.
  EXPECT_EQ(script_.calls, (std::vector<std::string>{"suspend 72", "suspend 73"}));
}

}  // namespace
}  // namespace corvantix::performance
