// The running-apps view over a made-up sample of processes: grouping, block reasons in
// their order, processor share, impact, the cap, leases and exclusions, the sort.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "performance/running_apps.h"
#include "wire/record.h"

namespace corvantix::performance {
namespace {

// This is the owner both of a default process and of the program itself in inputs(). The two must
// agree, or every default process would be blocked for its owner.
constexpr const char* kMe = "S-1-5-21-1-2-3-1001";
constexpr std::uint64_t kGiB = 1ull << 30;

// Builds a process that passes every block check unless a test changes it. The start time is
// 1'700'000'000 plus the pid, so pid 12 gives 1'700'000'012. It is therefore never zero, which
// would mark the process as unreadable.
platform::ProcessSample proc(std::uint32_t pid, std::string exe, double cpu = 0,
                             std::uint64_t memory = 1 << 20, std::string owner = kMe) {
  platform::ProcessSample p;
  p.pid = pid;
  p.parent_pid = 1;
  p.exe_path = std::move(exe);
  // A path without a separator also works: find_last_of gives npos, adding 1 wraps to 0, and the
  // whole path becomes the name.
  p.name = p.exe_path->substr(p.exe_path->find_last_of("\\/") + 1);
  p.owner_sid = std::move(owner);
  p.cpu_percent = cpu;
  p.working_set = memory;
  p.start_time = 1'700'000'000 + pid;
  return p;
}

// The common starting point: no leases, no exclusions and no web view processes. Tests copy it and
// change only the field they are about.
ViewInputs inputs() {
  ViewInputs in;
  // In order: the program's pid, whether its session is known, the session, and its owner. Session
  // 1 matches the default facts in view_of.
  in.own = OwnIdentity{500, true, 1, kMe};
  in.own_app_id = "c:\\program files\\corvantix\\corvantix.exe";
  in.logical_processors = 8;
  in.total_memory = 16 * kGiB;
  in.windows_dir = "C:\\Windows";
  return in;
}

// Facts run parallel to the processes, entry i belonging to process i, so a test that passes its
// own must give one for each process. An empty list puts every process in session 1.
RunningAppsView view_of(const std::vector<platform::ProcessSample>& ps, const ViewInputs& in,
                        std::vector<ProcessFacts> facts = {}) {
  if (facts.empty()) facts.assign(ps.size(), ProcessFacts{1});
  return build_running_apps_view(ps, facts, in);
}

// Searches only the active apps, by normalised id. The pointer leads into v, so v must outlive it
// and its list must not change meanwhile.
const RunningApp* find(const RunningAppsView& v, const std::string& id) {
  for (const RunningApp& a : v.active) {
    if (a.app_id == id) return &a;
  }
  return nullptr;
}

TEST(RunningAppsView, GroupsEverySpellingOfOnePathIntoOneApp) {
  const RunningAppsView v = view_of(
      {proc(10, "C:\\Program Files\\App\\app.exe"), proc(11, "C:\\Program Files\\App\\app.exe"),
       proc(12, "c:/program files/app/APP.exe")},
      inputs());
  ASSERT_EQ(v.active.size(), 1u);
  const RunningApp& app = v.active[0];
  EXPECT_EQ(app.app_id, "c:\\program files\\app\\app.exe");
  EXPECT_EQ(app.display_name, "app");
  // The id is the lower-cased key, but the path keeps the spelling of a process as it was sampled,
  // here that of pids 10 and 11.
  EXPECT_EQ(app.exe_path, "C:\\Program Files\\App\\app.exe");
  EXPECT_EQ(app.instance_count, 3u);
  EXPECT_EQ(app.memory_bytes, 3u << 20);
  ASSERT_EQ(app.instances.size(), 3u);
  EXPECT_EQ(app.instances[2], (ProcInstance{12, 1'700'000'012}));
  EXPECT_TRUE(app.can_suspend);
  EXPECT_FALSE(app.block_reason);
}

TEST(RunningAppsView, DividesProcessorUseByTheProcessorsAndCapsAt100) {
  // The sample counts 100 for each processor. One process at 400 over 8 processors gives 50, while
  // two at 600 add up to 1200, which gives 150 and is capped at 100.
  const RunningAppsView v =
      view_of({proc(10, "C:\\A\\one.exe", 400), proc(20, "C:\\B\\two.exe", 600),
               proc(21, "C:\\B\\two.exe", 600)},
              [] {
                ViewInputs in = inputs();
                in.logical_processors = 8;
                return in;
              }());
  EXPECT_EQ(find(v, "c:\\a\\one.exe")->cpu_percent, 50.0);
  EXPECT_EQ(find(v, "c:\\b\\two.exe")->cpu_percent, 100.0);
  ViewInputs zero = inputs();
  zero.logical_processors = 0;  // read as one processor
  EXPECT_EQ(view_of({proc(10, "C:\\A\\one.exe", 40)}, zero).active[0].cpu_percent, 40.0);
}

TEST(RunningAppsView, RatesImpactByProcessorAndMemoryShare) {
  struct Case {
    double cpu_of_machine;
    double memory_share;
    ImpactLevel expected;
  };
  // Either share alone can raise the level: 8 percent of memory is high with an idle processor,
  // and 20 percent of the processor is high with almost no memory. A processor share of 5 is
  // already medium, while 4.9 together with 2.9 of memory stays low, so the two are not added up.
  const Case cases[] = {
      {20, 0.01, ImpactLevel::high}, {0, 8, ImpactLevel::high},    {0, 3, ImpactLevel::medium},
      {5, 0, ImpactLevel::medium},   {4.9, 2.9, ImpactLevel::low}, {0, 0, ImpactLevel::low},
  };
  ViewInputs in = inputs();
  // With one processor the sampled figure is already the share of the machine, so the case's
  // number reaches the rating undivided.
  in.logical_processors = 1;
  in.total_memory = 1'000'000'000;
  for (const Case& c : cases) {
    // Turns the share back into bytes of the 1'000'000'000 total: 3 percent becomes 30'000'000.
    const auto memory = static_cast<std::uint64_t>(c.memory_share / 100.0 * 1e9);
    const RunningAppsView v = view_of({proc(10, "C:\\A\\a.exe", c.cpu_of_machine, memory)}, in);
    EXPECT_EQ(v.active[0].impact, c.expected) << c.cpu_of_machine << " " << c.memory_share;
  }
  in.total_memory = 0;  // no share at all
  // Even 1 TiB in use rates low when the total is unknown, since memory is then left out of the
  // rating.
  EXPECT_EQ(view_of({proc(10, "C:\\A\\a.exe", 0, 1ull << 40)}, in).active[0].impact,
            ImpactLevel::low);
}

TEST(RunningAppsView, GivesTheFirstBlockReasonThatHolds) {
  struct Case {
    platform::ProcessSample p;
    std::optional<std::uint32_t> session;
    std::optional<std::string> reason;
  };
  platform::ProcessSample unopened = proc(10, "C:\\Apps\\x.exe");
  unopened.start_time = 0;
  platform::ProcessSample no_owner = proc(10, "C:\\Apps\\x.exe");
  no_owner.owner_sid.reset();
  // This process has the program's own pid but another path, so the own app id does not leave it
  // out and only the pid can block it.
  platform::ProcessSample self = proc(500, "C:\\Apps\\renamed-copy.exe");
  // The order shows where two reasons hold: svchost.exe owned by S-1-5-18 reports its owner, not
  // its critical name. An unknown session counts as a different one, and a missing owner as a
  // different user. Names and folders match in any letter case and with either slash. A program
  // directly in C:\Windows is allowed; only those in system folders below it are blocked.
  const Case cases[] = {
      {proc(10, "C:\\Apps\\x.exe"), 1, std::nullopt},
      {proc(10, "C:\\Apps\\x.exe"), 2, "Different Windows session"},
      {proc(10, "C:\\Apps\\x.exe"), std::nullopt, "Different Windows session"},
      {proc(10, "C:\\Apps\\svchost.exe", 0, 1, "S-1-5-18"), 1,
       "Runs as a different user / service account"},
      {no_owner, 1, "Runs as a different user / service account"},
      {proc(10, "C:\\Apps\\svchost.exe"), 1, "Critical shell process"},
      {proc(10, "C:\\Apps\\SVCHOST.EXE"), 1, "Critical shell process"},
      {proc(10, "C:\\Apps\\runtimebroker.exe"), 1, "Critical shell process"},
      {proc(10, "C:\\Windows\\System32\\notepad.exe"), 1, "Lives in a Windows system folder"},
      {proc(10, "c:/windows/syswow64/tool.exe"), 1, "Lives in a Windows system folder"},
      {proc(10, "C:\\WINDOWS\\SystemApps\\a\\b.exe"), 1, "Lives in a Windows system folder"},
      {proc(10, "C:\\Windows\\notepad.exe"), 1, std::nullopt},
      {self, 1, "Cannot suspend Corvantix itself"},
      {unopened, 1, "Process metadata unavailable"},
  };
  for (const Case& c : cases) {
    const RunningAppsView v = view_of({c.p}, inputs(), {ProcessFacts{c.session}});
    ASSERT_EQ(v.active.size(), 1u) << *c.p.exe_path;
    EXPECT_EQ(v.active[0].block_reason, c.reason) << *c.p.exe_path;
    EXPECT_EQ(v.active[0].can_suspend, !c.reason.has_value()) << *c.p.exe_path;
  }
  ViewInputs unknown_own = inputs();
  // The session number itself still matches, so the flag alone must be enough to block.
  unknown_own.own.session_known = false;
  EXPECT_EQ(view_of({proc(10, "C:\\A\\a.exe")}, unknown_own).active[0].block_reason,
            "Different Windows session");
  ViewInputs no_own_owner = inputs();
  // With no owner of its own to compare, the program treats every process as someone else's.
  no_own_owner.own.owner_sid.clear();
  EXPECT_EQ(view_of({proc(10, "C:\\A\\a.exe")}, no_own_owner).active[0].block_reason,
            "Runs as a different user / service account");
}

TEST(RunningAppsView, BlocksTheWindowsOwnWebViewProcesses) {
  ViewInputs in = inputs();
  // Pid 602 runs the same executable but is not listed here. All three form one app, so the two
  // listed pids block it as a whole.
  in.web_view = {600, 601};
  const RunningAppsView v =
      view_of({proc(600, "C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\msedgewebview2.exe"),
               proc(601, "C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\msedgewebview2.exe"),
               proc(602, "C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\msedgewebview2.exe")},
              in);
  ASSERT_EQ(v.active.size(), 1u);
  EXPECT_FALSE(v.active[0].can_suspend);
  EXPECT_EQ(v.active[0].block_reason, "Cannot suspend Corvantix itself");
}

TEST(RunningAppsView, AnAppWithOneBlockedProcessTakesTheFirstReason) {
  ViewInputs in = inputs();
  platform::ProcessSample unopened = proc(12, "C:\\A\\a.exe");
  unopened.start_time = 0;
  // Pid 10 is fine, pid 11 sits in session 7 and pid 12 has no start time. The app shows the
  // reason of pid 11, and the later one of pid 12 is not reported.
  const RunningAppsView v = view_of({proc(10, "C:\\A\\a.exe"), proc(11, "C:\\A\\a.exe"), unopened},
                                    in, {ProcessFacts{1}, ProcessFacts{7}, ProcessFacts{1}});
  ASSERT_EQ(v.active.size(), 1u);
  EXPECT_FALSE(v.active[0].can_suspend);
  EXPECT_EQ(v.active[0].block_reason, "Different Windows session");
}

TEST(RunningAppsView, LeavesOutLeasedExcludedOwnAndPathlessProcesses) {
  ViewInputs in = inputs();
  // Exclusions are held in normal form, so this entry also hides the sample's C:\Tools\Hidden.exe.
  in.excluded = {"c:\\tools\\hidden.exe"};
  // The lease holds pid 30 of another app: a newer process that reused the pid is left out too.
  in.leases = {SleepingApp{"c:\\x\\old.exe", "old", "c:\\x\\old.exe", {{30, 5}}, 1}};
  // A path that could not be read and one that is empty are treated alike. Neither process joins
  // c:\a\a.exe, the app it was first built for.
  platform::ProcessSample no_path = proc(40, "C:\\A\\a.exe");
  no_path.exe_path.reset();
  platform::ProcessSample empty_path = proc(41, "C:\\A\\a.exe");
  empty_path.exe_path = "";
  const RunningAppsView v =
      view_of({proc(30, "C:\\New\\reused.exe"), proc(31, "C:\\Tools\\Hidden.exe"),
               proc(32, "C:\\Program Files\\Corvantix\\Corvantix.exe"), no_path, empty_path,
               proc(33, "C:\\Shown\\shown.exe")},
              in);
  ASSERT_EQ(v.active.size(), 1u);
  EXPECT_EQ(v.active[0].app_id, "c:\\shown\\shown.exe");
  // The leases pass into the view unchanged, even though no process of c:\x\old.exe is in the
  // sample.
  EXPECT_EQ(v.sleeping, in.leases);
}

TEST(RunningAppsView, KeepsOnlyExeOrEXEOutOfTheName) {
  const RunningAppsView v = view_of(
      {proc(10, "C:\\A\\one.exe"), proc(11, "C:\\B\\TWO.EXE"), proc(12, "C:\\C\\three.Exe")},
      inputs());
  EXPECT_EQ(find(v, "c:\\a\\one.exe")->display_name, "one");
  EXPECT_EQ(find(v, "c:\\b\\two.exe")->display_name, "TWO");
  // The ending is matched as ".exe" or ".EXE" exactly, so a mixed-case one stays in the name,
  // although the id is lower-cased in full.
  EXPECT_EQ(find(v, "c:\\c\\three.exe")->display_name, "three.Exe");
}

TEST(RunningAppsView, SortsByProcessorThenMemoryAndKeepsGatheringOrderOtherwise) {
  ViewInputs in = inputs();
  in.logical_processors = 1;
  // App b leads with 5. Of those at 1, c goes first for its memory of 30, while a and d are equal
  // in both and keep their sample order. NaN compares false with every number, so a plain
  // comparison could not place e; the sort needs a rule of its own for it.
  const RunningAppsView v = view_of(
      {proc(1, "C:\\a.exe", 1, 10), proc(2, "C:\\b.exe", 5, 10), proc(3, "C:\\c.exe", 1, 30),
       proc(4, "C:\\d.exe", 1, 10), proc(5, "C:\\e.exe", std::nan(""), 20)},
      in);
  std::vector<std::string> order;
  for (const RunningApp& a : v.active) order.push_back(a.display_name);
  // An app without a processor figure comes last, whatever its memory.
  EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a", "d", "e"}));
}

TEST(RunningAppsView, WritesItsRecordsWithTheirKeysAndNullForNoNumber) {
  ViewInputs in = inputs();
  in.logical_processors = 1;
  RunningAppsView v = view_of({proc(7, "C:\\A\\a.exe", 12.5, 4096)}, in);
  EXPECT_EQ(wire::encode(v),
            R"({"active":[{"app_id":"c:\\a\\a.exe","display_name":"a","exe_path":"C:\\A\\a.exe",)"
            R"("memory_bytes":4096,"cpu_percent":12.5,"impact":"medium","instance_count":1,)"
            R"("instances":[{"pid":7,"started_at":1700000007}],"can_suspend":true,)"
            R"("block_reason":null}],"sleeping":[]})");
  // Three processes at 0.1 each, summed in 32 bits, read as the 32-bit figure's digits.
  const RunningAppsView summed = view_of(
      {proc(1, "C:\\A\\a.exe", 0.1), proc(2, "C:\\A\\a.exe", 0.1), proc(3, "C:\\A\\a.exe", 0.1)},
      in);
  // The comma is part of the searched text, so a longer figure such as 0.30000001 would not match.
  EXPECT_NE(wire::encode(summed).find(R"("cpu_percent":0.3,)"), std::string::npos)
      << wire::encode(summed);
  // JSON has no way to write NaN as a number, so the encoder must put null for it.
  v.active[0].cpu_percent = std::nan("");
  EXPECT_NE(wire::encode(v).find(R"("cpu_percent":null,)"), std::string::npos);
}

}  // namespace
}  // namespace corvantix::performance
