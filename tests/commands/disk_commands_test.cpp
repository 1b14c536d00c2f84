// The disk tool commands through the real dispatcher and command table, in this
// process, where a test can hold a walk at a listing: the cancel slots (a fresh flag
// per start, only the newest run reachable), argument errors before anything starts,
// and the failure text of the drive job. Then get_disk_space in the command driver
// over the stand-in drive table.
#include "commands/disk_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/app_state.h"
#include "commands/command_table.h"
#include "commands/dispatch.h"
#include "commands/driver_harness.h"
#include "common/fake_ports.h"
#include "disk/disk_tree.h"
#include "disk/treemap.h"
#include "fixtures/scan/scan_fixture.h"
#include "runtime/outbound_queue.h"
#include "runtime/runtime.h"
#include "support/fake_volumes.h"
#include "wire/json.h"

namespace corvantix::commands {
namespace {

using wire::Json;

// Sends commands through the dispatcher's handler and lets a test look at the cancel slots in
// state_ directly. send starts a call and gives back its id without waiting for the reply; ok and
// err wait for that id's answer, so a test can have several calls open and collect them in
// whatever order suits it.
class DiskCommands : public ::testing::Test {
 protected:
  explicit DiskCommands(runtime::RuntimeOptions options = {}) : runtime_(options) {}

  // args_json must be valid JSON, as parse throws otherwise. Ids count up from 1, so a reply can
  // be matched to its call.
  std::uint64_t send(const std::string& name, const std::string& args_json) {
    CommandInvocation invocation;
    invocation.name = name;
    invocation.args = wire::RawValue(Json::parse(args_json));
    invocation.reply = runtime::ReplyHandle(queue_, ++last_id_);
    deliver_invocation(dispatcher_.handler(), std::move(invocation));
    return last_id_;
  }

  // Replies can arrive in another order than asked for. Those for other ids are kept in replies_
  // and found there later; events go to events_. For example, waiting for id 3 while id 2 comes
  // first stores 2 and keeps popping. A pop without a message ends the wait with a default
  // Message.
  runtime::Message reply(std::uint64_t id) {
    for (;;) {
      if (auto kept = replies_.find(id); kept != replies_.end()) return kept->second;
      std::optional<runtime::Message> m = queue_->pop();
      if (!m) return {};
      if (m->kind == runtime::MessageKind::event) {
        events_.push_back(std::move(*m));
      } else {
        replies_.emplace(m->id, std::move(*m));
      }
    }
  }

  Json ok(std::uint64_t id) {
    runtime::Message m = reply(id);
    EXPECT_EQ(m.kind, runtime::MessageKind::reply_ok) << m.payload;
    return m.kind == runtime::MessageKind::reply_ok ? Json::parse(m.payload) : Json();
  }

  std::string err(std::uint64_t id) {
    runtime::Message m = reply(id);
    EXPECT_EQ(m.kind, runtime::MessageKind::reply_err) << m.payload;
    return m.payload;
  }

  std::string treemap_args() const { return Json{{"root", base_}, {"topN", 10}}.dump(); }

  // Order matters from here down: base_ is made from root_, and dispatcher_ from state_, queue_,
  // runtime_ and root_. Members are destroyed in reverse, so the dispatcher goes before everything
  // it was built from and the temporary root goes last.
  testing::TempRoot root_;
  const std::string base_ = root_.path("t");
  std::shared_ptr<AppState> state_ = std::make_shared<AppState>();
  std::shared_ptr<runtime::OutboundQueue> queue_ = std::make_shared<runtime::OutboundQueue>();
  runtime::Runtime runtime_;
  Dispatcher dispatcher_{built_command_table(), state_, runtime_, runtime::EventSink(queue_),
                         root_.ctx()};
  std::uint64_t last_id_ = 0;
  std::map<std::uint64_t, runtime::Message> replies_;
  std::vector<runtime::Message> events_;
};

TEST_F(DiskCommands, TwoOverlappingTreemapScansOnlyTheNewerIsCancelled) {
  testing::plant_tree(root_, base_, {"a/x=5", "b/y=7"});
  EXPECT_EQ(ok(send("cancel_treemap_scan", "{}")), Json()) << "no scan yet: null";
  testing::ListingHold hold(base_);
  hold.install(root_);
  const std::uint64_t older = send("treemap_scan", treemap_args());
  hold.wait_arrived(1);
  // Read before the second start, which puts its own flag in the slot. The older scan is known to
  // be walking by now, so its flag is already there.
  const std::optional<runtime::CancelFlag> older_flag = state_->treemap_cancel.get();
  const std::uint64_t newer = send("treemap_scan", treemap_args());
  hold.wait_arrived(2);
  ASSERT_TRUE(older_flag && state_->treemap_cancel.get());
  EXPECT_FALSE(*state_->treemap_cancel.get() == *older_flag) << "each start a fresh flag";
  EXPECT_EQ(ok(send("cancel_treemap_scan", "{}")), Json());
  EXPECT_FALSE(older_flag->is_cancelled()) << "dropped from the slot unset";
  hold.release_all();

  const Json full = ok(older);
  // Children come largest first: b with 7 bytes before a with 5, together 12.
  const Json b = {{"name", "b"}, {"path", base_ + "\\b"}, {"sizeBytes", 7}, {"isDir", true}};
  const Json a = {{"name", "a"}, {"path", base_ + "\\a"}, {"sizeBytes", 5}, {"isDir", true}};
  const Json want = {{"root", base_}, {"totalSize", 12}, {"children", Json::array({b, a})}};
  EXPECT_EQ(full.dump(), want.dump());
  const Json cancelled = ok(newer);
  // A cancelled scan still answers ok, with nothing counted; it is not an error.
  EXPECT_EQ(cancelled["totalSize"], 0);
  EXPECT_EQ(cancelled["children"], Json::array());
  // The older scan's pacing clock ran while it was held, so a slow machine may see its
  // progress; nothing else is sent.
  for (const runtime::Message& event : events_) {
    EXPECT_EQ(event.name, disk::treemap_progress_event) << event.payload;
  }
}

// One job thread, held by a gate: a start waits behind it while the cancel sent right
// after it runs on the serial thread first.
class DiskCommandsOneJobThread : public DiskCommands {
 protected:
  DiskCommandsOneJobThread() : DiskCommands(runtime::RuntimeOptions{4, 1}) {}
};

TEST_F(DiskCommandsOneJobThread, ACancelSentRightAfterTheStartStopsThatStart) {
  // Without the cancel the treemap would total 12 and the search would find E, so the empty
  // answers below show that it took effect.
  testing::plant_tree(root_, base_, {"a/x=5", "b/y=7", "E/"});
  struct Case {
    std::string start, cancel;
    std::string args;
    Json want;
  } cases[] = {
      {"treemap_scan", "cancel_treemap_scan", treemap_args(),
       Json{{"root", base_}, {"totalSize", 0}, {"children", Json::array()}}},
      {"find_empty_folders", "cancel_find_empty_folders", Json{{"root", base_}}.dump(),
       Json{{"root", base_}, {"folders", Json::array()}, {"scanned", 0}, {"cancelled", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    std::promise<void> started, gate;
    auto blocker = runtime_.spawn_job([&] {
      started.set_value();
      gate.get_future().wait();
      return 0;
    });
    // Wait until the blocker has the one job thread; otherwise the start could get there first and
    // run to its end.
    started.get_future().wait();
    const std::uint64_t start = send(c.start, c.args);
    // Waiting for the cancel's answer before opening the gate makes sure the flag is set before
    // the start's job runs.
    EXPECT_EQ(ok(send(c.cancel, "{}")), Json());
    gate.set_value();
    (void)blocker.join();
    Json answer = ok(start);
    // The time varies between runs. The treemap answer has no such key, and erasing a missing key
    // does nothing.
    answer.erase("elapsedMs");
    EXPECT_EQ(answer.dump(), c.want.dump());
  }
}

// Separates the moment a cancel arrives from the moment it runs. When the serial thread gets to
// it, second has already been sent, so a cancel that read the slot only then would stop second and
// let first go on.
TEST_F(DiskCommandsOneJobThread, ACancelStopsTheStartThatWasNewestWhenItArrived) {
  testing::plant_tree(root_, base_, {"a/x=5", "b/y=7"});
  std::promise<void> jobs_held, jobs_gate, serial_held, serial_gate;
  auto job_blocker = runtime_.spawn_job([&] {
    jobs_held.set_value();
    jobs_gate.get_future().wait();
    return 0;
  });
  auto serial_blocker = runtime_.post([&] {
    serial_held.set_value();
    serial_gate.get_future().wait();
    return 0;
  });
  jobs_held.get_future().wait();
  serial_held.get_future().wait();
  // Both starts and the cancel between them arrive before either thread gets to them.
  const std::uint64_t first = send("treemap_scan", treemap_args());
  const std::uint64_t cancel = send("cancel_treemap_scan", "{}");
  const std::uint64_t second = send("treemap_scan", treemap_args());
  // The serial thread goes first and the cancel is answered while the job thread is still held, so
  // first cannot start walking before its flag is set.
  serial_gate.set_value();
  (void)serial_blocker.join();
  EXPECT_EQ(ok(cancel), Json());
  jobs_gate.set_value();
  (void)job_blocker.join();
  EXPECT_EQ(ok(first)["totalSize"], 0) << "cancelled";
  EXPECT_EQ(ok(second)["totalSize"], 12) << "started after the cancel: runs to its end";
}

// No tree is planted, so the root is missing. The flag goes into the slot even though the scan
// fails, and the failure neither removes nor cancels it.
TEST_F(DiskCommands, AMissingTreemapRootFailsWhileTheSlotHoldsTheNewFlag) {
  EXPECT_EQ(err(send("treemap_scan", treemap_args())), "path does not exist");
  const std::optional<runtime::CancelFlag> flag = state_->treemap_cancel.get();
  ASSERT_TRUE(flag);
  EXPECT_FALSE(flag->is_cancelled());
  EXPECT_FALSE(state_->empty_folders_cancel.get()) << "the slots are separate";
}

TEST_F(DiskCommands, ArgumentErrorsComeBeforeAnyStartAndLeaveTheSlotsEmpty) {
  struct Case {
    std::string name;
    std::string args;
    std::string key;
  } cases[] = {
      {"treemap_scan", R"({"topN":5})", "root"},
      {"treemap_scan", R"({"topN":"5"})", "root"},  // root is decoded first
      {"treemap_scan", R"({"root":"C:\\"})", "topN"},
      {"treemap_scan", R"({"root":"C:\\","topN":-1})", "topN"},
      {"treemap_scan", R"({"root":"C:\\","topN":1.5})", "topN"},
      {"find_empty_folders", "{}", "root"},
      {"find_empty_folders", R"({"root":7})", "root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args);
    const std::string text = err(send(c.name, c.args));
    // rfind with position 0 matches at the start or not at all. The reason after the colon is not
    // compared.
    EXPECT_EQ(text.rfind("invalid args `" + c.key + "` for command `" + c.name + "`: ", 0), 0u)
        << text;
  }
  // A start that fails in decoding must not take the slot, or a later cancel would miss a scan
  // still running.
  EXPECT_FALSE(state_->treemap_cancel.get());
  EXPECT_FALSE(state_->empty_folders_cancel.get());
}

TEST_F(DiskCommands, CancelFindEmptyFoldersStopsTheRunningSearch) {
  testing::plant_tree(root_, base_, {"A/", "B/"});
  EXPECT_EQ(ok(send("cancel_find_empty_folders", "{}")), Json());
  const std::string args = Json{{"root", base_}}.dump();
  const Json whole = ok(send("find_empty_folders", args));
  EXPECT_EQ(whole["folders"],
            Json::parse(R"([{"path":)" + Json(base_ + "\\A").dump() + R"(,"depth":1},{"path":)" +
                        Json(base_ + "\\B").dump() + R"(,"depth":1}])"));
  EXPECT_EQ(whole["cancelled"], false);

  testing::ListingHold hold(base_);
  hold.install(root_);
  const std::uint64_t search = send("find_empty_folders", args);
  // The search is inside its first listing here, so the cancel meets a running job, not one still
  // waiting.
  hold.wait_arrived(1);
  EXPECT_EQ(ok(send("cancel_find_empty_folders", "{}")), Json());
  hold.release_all();
  const Json stopped = ok(search);
  std::vector<std::string> keys;
  for (const auto& [key, value] : stopped.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"root", "folders", "scanned", "elapsedMs", "cancelled"}));
  EXPECT_EQ(stopped["root"], base_);
  EXPECT_EQ(stopped["folders"], Json::array());
  // Zero although the listing of base_ had begun: the flag is seen before that folder is counted.
  EXPECT_EQ(stopped["scanned"], 0);
  EXPECT_EQ(stopped["cancelled"], true);
  EXPECT_FALSE(state_->treemap_cancel.get());
}

// A drive table whose space query crashes the job.
class CrashingVolumes final : public platform::Volumes {
 public:
  // Bit 0 is A, so bit 2 offers C alone, and drive_type calls it fixed: the job therefore goes on
  // to ask for its space.
  std::uint32_t present_letters() const override { return 1u << 2; }
  platform::DriveType drive_type(char) const override { return platform::DriveType::fixed; }
  Result<std::string> volume_label(char) const override { return std::string(); }
  Result<platform::DiskSpace> disk_space(char) const override {
    throw std::runtime_error("volume gone");
  }
};

TEST_F(DiskCommands, GetDiskSpaceAnswersTheFixedDrivesAndPrefixesAFailedJob) {
  using platform::DriveType;
  // The lowercase d: must still pick out D. The dispatcher was built before these swaps, so it has
  // to reach the context by reference to see them.
  root_.ctx().env = std::make_unique<testing::ExactEnvironment>(
      std::map<std::string, std::string>{{"SystemDrive", "d:"}});
  root_.ctx().volumes = std::make_unique<testing::FakeVolumes>(std::map<char, testing::FakeDrive>{
      {'C', testing::FakeDrive(DriveType::fixed, "", platform::DiskSpace{10, 1, 2})},
      {'D', testing::FakeDrive(DriveType::fixed, "", platform::DiskSpace{20, 3, 4})},
      {'E', testing::FakeDrive(DriveType::removable, "", platform::DiskSpace{30, 5, 6})},
      {'N', testing::FakeDrive(DriveType::remote, "", platform::DiskSpace{40, 7, 8})},
  });
  // freeBytes is the third number given for a drive: 4 for D, not 3. E and N are left out as
  // removable and remote.
  EXPECT_EQ(ok(send("get_disk_space", "{}")).dump(),
            R"({"systemDrive":{"letter":"D","totalBytes":20,"freeBytes":4,"isSystem":true},)"
            R"("drives":[{"letter":"C","totalBytes":10,"freeBytes":2,"isSystem":false},)"
            R"({"letter":"D","totalBytes":20,"freeBytes":4,"isSystem":true}]})");

  root_.ctx().volumes = std::make_unique<CrashingVolumes>();
  const std::string text = err(send("get_disk_space", "{}"));
  EXPECT_EQ(text.rfind("disk task: task ", 0), 0u) << text;
  EXPECT_NE(text.find(" panicked with message \"volume gone\""), std::string::npos) << text;
}

TEST(DiskCommandsChild, GetDiskSpaceListsTheFixedDrivesOfTheStandInTable) {
#ifdef _WIN32
  GTEST_SKIP() << "the driver child sees the test's own drive table only in the Linux stand-in";
#else
  testing::TempRoot root;
  for (const char* drive : {"D:\\", "E:\\", "N:\\"}) {
    ASSERT_TRUE(root.ctx().fs->create_directories(drive));
  }
  // D is not named here and counts as fixed; E and N are typed otherwise and drop out of the
  // report. C and Z appear below without being created by this test.
  std::ofstream(root.host_root() + "/drives.txt") << "E removable Stick\nN network Team\n";
  const testing::ChildRun run =
      testing::run_driver_child(root, {R"({"id":1,"cmd":"get_disk_space"})"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(run.out.size(), 1u) << run.err;
  const Json report = Json::parse(run.out[0]).at("ok");
  std::vector<std::string> letters;
  for (const Json& drive : report.at("drives")) {
    letters.push_back(drive.at("letter").get<std::string>());
    EXPECT_GT(drive.at("totalBytes").get<std::uint64_t>(), 0u);
    EXPECT_LE(drive.at("freeBytes").get<std::uint64_t>(),
              drive.at("totalBytes").get<std::uint64_t>());
  }
  EXPECT_EQ(letters, (std::vector<std::string>{"C", "D", "Z"}));
  // C is the system drive and comes first in the list, so the same entry must appear in both
  // places.
  EXPECT_EQ(report.at("systemDrive"), report.at("drives").at(0));
  EXPECT_EQ(report.at("systemDrive").at("isSystem"), true);
#endif
}

}  // namespace
}  // namespace corvantix::commands
