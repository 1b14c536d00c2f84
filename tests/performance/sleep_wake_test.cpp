// Sleep, wake and the start-up resume against real processes: counters started as
// processes of their own (not children of the test, which would count as this
// program's own), whose state is read from /proc on Linux and from their counter file
// under Wine.
#include "performance/sleep_wake.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cleanup/cleanup_fixture.h"
#include "core/winpath.h"
#include "performance/app_id.h"
#include "performance/running_app_stores.h"
#include "platform/process_table.h"
#include "support/private_data_folder.h"
#include "support/temp_root.h"
#include "support/test_paths.h"
#ifdef _WIN32
#include <windows.h>
// windows.h first
#include <tlhelp32.h>

#include "platform/win32/handle.h"
#else
#include <signal.h>

#include "platform/linux/linux_process_list.h"
#endif

namespace corvantix::performance {
namespace {

// The process port takes Windows-style paths in both builds, so a test folder /b/bin becomes
// Z:\b\bin\cvx_counter.exe here and Z:\b\bin\cvx_counter on Linux. Z: is the drive under which
// Wine shows the host's root folder.
std::string counter_program() {
#ifdef _WIN32
  return "Z:" + winpath::to_backslashes(testing::test_bin_dir() + "/cvx_counter.exe");
#else
  return "Z:" + winpath::to_backslashes(testing::test_bin_dir() + "/cvx_counter");
#endif
}

#ifdef _WIN32
// Whether the process has threads and the system counts each as suspended. SuspendThread
// answers the count from before its own suspension, which ResumeThread takes back.
bool all_threads_suspended(DWORD pid) {
  using platform::win32::UniqueHandle;
  // A thread snapshot covers the whole system whatever process id is passed, which is why the loop
  // below filters by owner.
  const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot) return false;
  THREADENTRY32 entry{};
  // Thread32First fails unless the size is filled in beforehand.
  entry.dwSize = sizeof entry;
  int threads = 0;
  bool all = true;
  for (BOOL more = Thread32First(snapshot.get(), &entry); more;
       more = Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID != pid) continue;
    const UniqueHandle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID));
    // A thread may end between the snapshot and this call. One that cannot be opened is left out
    // of both the count and the verdict.
    if (!thread) continue;
    const DWORD before = SuspendThread(thread.get());
    // This value is SuspendThread's failure answer. Nothing was suspended, so a ResumeThread here
    // would take back somebody else's suspension.
    if (before == static_cast<DWORD>(-1)) continue;
    ResumeThread(thread.get());
    ++threads;
    // A thread suspended once answers 1 and goes from 1 to 2 and back to 1. An answer of 0 means
    // it was free to run, and one such thread settles the result as false.
    if (before == 0) all = false;
  }
  // Without the count, a process that has ended and has no threads left would pass as suspended.
  return threads > 0 && all;
}
#endif

// A file that is missing or cannot be opened reads as an empty string. The callers rely on this:
// an empty counter value means not counting yet, and an empty /proc text matches no state.
std::string read_host_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One counter process; killed when this ends.
class Counter {
 public:
  // Runs the counter program with --detach, which prints the pid of the process that goes on
  // counting, and then waits for the first value in the file. If the run fails or prints something
  // else, pid_ stays 0, the wait is skipped and end() has nothing to kill.
  Counter(testing::TempRoot& root, const std::string& name)
      : file_(testing::host_path(root, root.path(name))) {
    platform::ProcessSpec spec;
    spec.program = counter_program();
    spec.args = {"--detach", file_.string()};
    Result<platform::ProcessOutput> out = root.ctx().processes->run(spec);
    // The prefix "counter " is 8 characters long, so "counter 4321" gives 4321.
    if (out && out->out.starts_with("counter ")) pid_ = std::stoul(out->out.substr(8));
    // Wait until it counts, so it runs its own program (not the middle's copy).
    for (int i = 0; i < 12000 && pid_ != 0 && value().empty(); ++i) {
      // 12000 rounds of 10 ms bound the wait at about two minutes.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // A failed ASSERT returns from the test early. The detached process would outlive the test if
  // this did not end it, perhaps still suspended.
  ~Counter() { end(); }
  // Two copies would hold the same pid, and the second to end could kill an unrelated process that
  // had been given the number since.
  Counter(const Counter&) = delete;
  Counter& operator=(const Counter&) = delete;

  std::uint32_t pid() const { return pid_; }
  std::string value() const { return read_host_file(file_); }

  // Kills the counter and returns once it is gone, or once the guard runs out. Tests call it early
  // to get a dead process, and the destructor's later call then does nothing. Read pid() or
  // instance_of() before calling it, because the pid is cleared.
  void end() {
    if (pid_ == 0) return;
#ifdef _WIN32
    if (HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid_)) {
      TerminateProcess(h, 1);
      // TerminateProcess only starts the ending, so the wait is needed before a test may treat the
      // pid as dead. It is also why the handle is opened with SYNCHRONIZE.
      WaitForSingleObject(h, 120000);
      CloseHandle(h);
    }
#else
    ::kill(static_cast<pid_t>(pid_), SIGKILL);
    ::kill(static_cast<pid_t>(pid_), SIGCONT);
    // init reaps it; wait until it is gone (the guard only stops a hang).
    for (int i = 0; i < 12000 && std::filesystem::exists("/proc/" + std::to_string(pid_)); ++i) {
      const std::string stat = read_host_file("/proc/" + std::to_string(pid_) + "/stat");
      // A killed process keeps its /proc entry as a zombie until its parent reaps it, and that
      // counts as gone here. In stat the state letter follows the program name in brackets, as in
      // "4321 (cvx_counter) Z 1".
      if (stat.find(") Z ") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
#endif
    pid_ = 0;
  }

  // A stop signal takes effect when the process is next scheduled: both wait for the
  // state they expect (the guard only stops a hang).
  bool stopped() const { return reaches(true); }
  bool running() const { return reaches(false); }

 private:
  // Polls for up to about ten seconds and answers at the first match. It therefore shows that the
  // state was reached, not that it held throughout: a process that was never stopped passes
  // running() at the first look. A process that has ended reads as not stopped too.
  bool reaches(bool stopped) const {
    for (int i = 0; i < 1000; ++i) {
      if (is_stopped() == stopped) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  bool is_stopped() const {
#ifdef _WIN32
    // The system's record of the suspension, as /proc's state is below. Whether the
    // counter stops counting also depends on Wine delivering the stop to its thread: on a
    // loaded machine a suspended counter was seen counting on for minutes.
    return all_threads_suspended(pid_);
#else
    const std::string status = read_host_file("/proc/" + std::to_string(pid_) + "/status");
    // The newline ties the match to the start of the State line. Capital T is a stop by signal; a
    // tracing stop is a small t and does not match.
    return status.find("\nState:\tT") != std::string::npos;
#endif
  }

  std::filesystem::path file_;
  // 0 stands for no process, either because the start failed or because end() has run.
  std::uint32_t pid_ = 0;
};

// Gives each test the real process list and real suspension, but leases and locks of its own.
// Counters are locals of the test body, so they are ended before these members are destroyed.
class SleepWake : public ::testing::Test {
 protected:
  SleepWake()
#ifdef _WIN32
      : list_(platform::make_process_list()),
#else
      : list_(platform::linux_standin::make_process_list(root_.host_root())),
#endif
        own_(read_own_identity(*list_, platform::current_process_id())),
        ports_{root_.ctx(), *list_, locks_, own_} {
    testing::use_private_data_folder(root_);
  }

  // A pid alone can be handed to a later process, so the start time is paired with it. The process
  // must still be listed, since the lookup is dereferenced unchecked: take the instance before
  // calling end().
  ProcInstance instance_of(const Counter& c) {
    return ProcInstance{c.pid(), list_->refresh_one(c.pid())->start_time};
  }
  std::string app_id() {
    return normalize_app_id(*list_->refresh_one(platform::current_process_id())->exe_path);
  }
  // The id comes from the path the process list reports, not from counter_program(), so it has the
  // form that sleep and wake compare. Two counters run the same program and so share one id.
  std::string counter_id(const Counter& c) {
    return normalize_app_id(*list_->refresh_one(c.pid())->exe_path);
  }
  std::vector<SleepingApp> leases() { return read_sleep_leases(root_.ctx()); }
  std::string lease_file() { return sleep_leases_path(root_.ctx()); }

  // Members are initialised in the order they are declared, whatever the constructor's list says.
  // ports_ is built from the four others and list_ needs root_ on Linux, so this order has to
  // stay.
  testing::TempRoot root_;
  testing::InProcessLocks locks_;
  std::unique_ptr<platform::ProcessList> list_;
  OwnIdentity own_;
  SleepPorts ports_;
};

TEST_F(SleepWake, SleepsAndWakesACounterUnderOneLease) {
  Counter counter(root_, "one.txt");
  ASSERT_NE(counter.pid(), 0u);
  const std::string id = counter_id(counter);
  const ProcInstance instance = instance_of(counter);

  // The result holds the number suspended, the number skipped and the first error, if there was
  // one.
  EXPECT_EQ(sleep_app_processes(ports_, id, {instance}), (SleepWakeResult{1, 0, std::nullopt}));
  EXPECT_TRUE(counter.stopped());
  const std::vector<SleepingApp> held = leases();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].app_id, id);
  EXPECT_EQ(held[0].exe_path, id);
  // The display name is the file name without its folder and, in the Windows build, without .exe.
  EXPECT_EQ(held[0].display_name, "cvx_counter");
  EXPECT_EQ(held[0].instances, std::vector<ProcInstance>{instance});
  EXPECT_GT(held[0].suspended_at, 0);

  // For a wake, the first number counts the processes resumed.
  EXPECT_EQ(wake_app_processes(ports_, id), (SleepWakeResult{1, 0, std::nullopt}));
  EXPECT_TRUE(counter.running());
  // Dropping the last lease leaves an empty list in the file and does not delete it.
  EXPECT_EQ(*root_.ctx().fs->read_file(lease_file()), "[]");
}

TEST_F(SleepWake, ASecondSleepAddsOnlyNewProcessesAndNeverSuspendsALeasedOneTwice) {
  Counter first(root_, "a.txt");
  Counter second(root_, "b.txt");
  const std::string id = counter_id(first);
  ASSERT_EQ(sleep_app_processes(ports_, id, {instance_of(first)}).suspended, 1u);
  // Kept to show below that extending a lease does not move the time at which the app was first
  // put to sleep.
  const std::int64_t suspended_at = leases()[0].suspended_at;

  const SleepWakeResult again =
      sleep_app_processes(ports_, id, {instance_of(first), instance_of(second)});
  // The first counter is already leased and is skipped, the second is new and is suspended.
  // Skipping a leased process is not an error, so there is no text.
  EXPECT_EQ(again, (SleepWakeResult{1, 1, std::nullopt}));
  const std::vector<SleepingApp> held = leases();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].instances,
            (std::vector<ProcInstance>{instance_of(first), instance_of(second)}));
  EXPECT_EQ(held[0].suspended_at, suspended_at);

  // One resume each wakes both: neither was suspended twice.
  EXPECT_EQ(wake_app_processes(ports_, id).suspended, 2u);
  EXPECT_TRUE(first.running());
  EXPECT_TRUE(second.running());
}

TEST_F(SleepWake, RefusesTheOwnProcessButNotAProgramItStarted) {
  const std::string file = testing::host_path(root_, root_.path("child.txt")).string();
  platform::ProcessSpec spec;
  spec.program = counter_program();
  // With --count the program is started directly and stays this test's child, unlike the detached
  // counters above.
  spec.args = {"--count", file};
  Result<std::unique_ptr<platform::ChildProcess>> child = root_.ctx().processes->start(
      spec, [](const std::string&) {}, [](const std::string&) {});
  ASSERT_TRUE(child);
  const std::uint32_t child_pid = (*child)->pid();
  // The instance and id below dereference the lookup, so wait until the list knows the child.
  for (int i = 0; i < 12000 && !list_->refresh_one(child_pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The start time 1 is made up. The own-process refusal has to answer first, or the text would be
  // the one about a reused pid.
  const ProcInstance mine{platform::current_process_id(), 1};
  const ProcInstance child_instance{child_pid, list_->refresh_one(child_pid)->start_time};
  const std::string child_id = normalize_app_id(*list_->refresh_one(child_pid)->exe_path);

  EXPECT_EQ(sleep_app_processes(ports_, app_id(), {mine}),
            (SleepWakeResult{0, 1, "refuse to suspend Corvantix itself"}));
  // A sleep that suspends nothing leaves no lease file behind.
  EXPECT_FALSE(root_.ctx().fs->exists(lease_file()));
  // Only the web view counts as the program itself: what it started for the user is the
  // user's (an uninstaller, say).
  EXPECT_EQ(sleep_app_processes(ports_, child_id, {child_instance}),
            (SleepWakeResult{1, 0, std::nullopt}));
  EXPECT_EQ(wake_app_processes(ports_, child_id), (SleepWakeResult{1, 0, std::nullopt}));
  (*child)->kill_tree();
  (*child)->wait();
}

TEST_F(SleepWake, KeepsTheFirstTextOfEndedAndReusedProcesses) {
  Counter gone(root_, "gone.txt");
  Counter reused(root_, "reused.txt");
  // Taken while the process lives, because its start time cannot be looked up afterwards.
  const ProcInstance ended = instance_of(gone);
  gone.end();
  ProcInstance older = instance_of(reused);
  // A start time one lower makes the live counter look like a different process that once had the
  // same pid.
  older.started_at -= 1;

  const SleepWakeResult r = sleep_app_processes(ports_, "c:\\x.exe", {ended, older});
  // Both instances are skipped, but only one text is kept, that of the first in the list. The call
  // below passes the second alone to bring out its own text.
  EXPECT_EQ(r, (SleepWakeResult{0, 2, "pid " + std::to_string(ended.pid) + " no longer alive"}));
  EXPECT_EQ(sleep_app_processes(ports_, "c:\\x.exe", {older}).error,
            "pid " + std::to_string(older.pid) + " was reused (start time changed)");
  EXPECT_TRUE(reused.running());
  EXPECT_FALSE(root_.ctx().fs->exists(lease_file()));
}

TEST_F(SleepWake, AFailedWriteAheadSuspendsNothing) {
  Counter counter(root_, "c.txt");
  // A folder where the lease file goes: the rename over it fails.
  ASSERT_TRUE(root_.ctx().fs->create_directories(lease_file() + "\\blocker"));
  const SleepWakeResult r =
      sleep_app_processes(ports_, counter_id(counter), {instance_of(counter)});
  // The lease is written before anything is suspended, so that a crash in between cannot leave a
  // sleeping process with no record. When the write fails, the process counts as skipped and keeps
  // running.
  EXPECT_EQ(r.suspended, 0u);
  EXPECT_EQ(r.skipped, 1u);
  ASSERT_TRUE(r.error);
  EXPECT_TRUE(r.error->starts_with("lease write failed: ")) << *r.error;
  EXPECT_TRUE(counter.running());
}

TEST_F(SleepWake, WakeWithoutALeaseIsRefusedAndTouchesNothing) {
  // The file holds a lease for another app, so the refusal comes from the id not matching and not
  // from an empty list.
  ASSERT_TRUE(write_sleep_leases(
      root_.ctx(), {SleepingApp{"c:\\other.exe", "other", "c:\\other.exe", {{1, 1}}, 5}}));
  const std::string before = *root_.ctx().fs->read_file(lease_file());
  EXPECT_EQ(wake_app_processes(ports_, "C:/Mine.exe"),
            (SleepWakeResult{0, 0, "no lease for this app - refusing to wake (not ours)"}));
  EXPECT_EQ(*root_.ctx().fs->read_file(lease_file()), before);
}

TEST_F(SleepWake, WakingEndedProcessesDropsTheLease) {
  Counter a(root_, "a.txt");
  Counter b(root_, "b.txt");
  // Captured before both end, so the lease names processes that did exist.
  const std::vector<ProcInstance> instances{instance_of(a), instance_of(b)};
  a.end();
  b.end();
  const SleepingApp other{"c:\\other.exe", "other", "c:\\other.exe", {{7, 7}}, 5};
  ASSERT_TRUE(write_sleep_leases(
      root_.ctx(), {SleepingApp{"c:\\gone.exe", "gone", "c:\\gone.exe", instances, 5}, other}));
  // The id is matched after normalizing, so C:\GONE.exe finds c:\gone.exe. Ended processes count
  // as skipped without an error text, and the lease goes although nothing was resumed.
  EXPECT_EQ(wake_app_processes(ports_, "C:\\GONE.exe"), (SleepWakeResult{0, 2, std::nullopt}));
  // Another app's lease stays, even though it has not been checked whether its process exists.
  EXPECT_EQ(leases(), std::vector<SleepingApp>{other});
}

TEST_F(SleepWake, StartUpResumeWakesLeasedProcessesAndEmptiesTheFile) {
  // With no lease file the resume does nothing and does not create one.
  EXPECT_EQ(resume_leased_processes(ports_), 0u);
  EXPECT_FALSE(root_.ctx().fs->exists(lease_file()));

  Counter counter(root_, "r.txt");
  const std::string id = counter_id(counter);
  ASSERT_EQ(sleep_app_processes(ports_, id, {instance_of(counter)}).suspended, 1u);
  ASSERT_TRUE(counter.stopped());
  std::vector<SleepingApp> held = leases();
  // A second lease whose process is gone and one whose start time no longer matches.
  held.push_back(SleepingApp{"c:\\b.exe", "b", "c:\\b.exe", {{instance_of(counter).pid, 3}}, 1});
  ASSERT_TRUE(write_sleep_leases(root_.ctx(), held));

  EXPECT_EQ(resume_leased_processes(ports_), 1u);
  EXPECT_TRUE(counter.running());
  // The lease that did not match is dropped along with the one that was resumed.
  EXPECT_EQ(*root_.ctx().fs->read_file(lease_file()), "[]");
  EXPECT_EQ(resume_leased_processes(ports_), 0u);
}

TEST_F(SleepWake, AMalformedLeaseFileReadsAsNoLeases) {
  // The text breaks off in the middle of an object, as a write cut short would leave it.
  ASSERT_TRUE(root_.ctx().fs->write_file(lease_file(), "[{\"app_id\": "));
  EXPECT_EQ(resume_leased_processes(ports_), 0u);
  // The resume leaves text it cannot parse as it is.
  EXPECT_EQ(*root_.ctx().fs->read_file(lease_file()), "[{\"app_id\": ");
  EXPECT_EQ(wake_app_processes(ports_, "c:\\a.exe").error,
            "no lease for this app - refusing to wake (not ours)");

  Counter counter(root_, "m.txt");
  // The next sleep starts from no leases and replaces the broken text, after which sleeping and
  // waking work as usual.
  ASSERT_EQ(sleep_app_processes(ports_, counter_id(counter), {instance_of(counter)}).suspended, 1u);
  ASSERT_EQ(leases().size(), 1u);
  EXPECT_EQ(wake_app_processes(ports_, counter_id(counter)).suspended, 1u);
}

TEST_F(SleepWake, AnEmptyListTouchesNothing) {
  // With no instances there is neither a count nor an error, even though no process was looked up
  // for the id.
  EXPECT_EQ(sleep_app_processes(ports_, "c:\\a.exe", {}), (SleepWakeResult{}));
  EXPECT_FALSE(root_.ctx().fs->exists(lease_file()));
}

}  // namespace
}  // namespace corvantix::performance
