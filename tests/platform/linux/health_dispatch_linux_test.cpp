// The health commands through the command driver on the stand-in: the eleven cards
// without PowerShell, the shell's open through the stand-in Explorer, and the disk
// check handed to the stand-in worker, whose System32 holds a recording cmd.exe.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "commands/driver_harness.h"
#include "platform/linux/standin.h"
#include "support/test_paths.h"
#include "wire/json.h"

namespace corvantix {
namespace {

using wire::Json;

// Each test gets a fresh root shared by two processes: the driver child started by run() works on
// it, and the test reads what the child left there through root_.ctx(). State therefore carries
// over between runs within one test, but not between tests.
class HealthDispatch : public ::testing::Test {
 protected:
  // Events and replies come back together in output order. Lines that do not parse as JSON are
  // dropped, so the message counts in the tests cover only parsed messages. A nonzero exit is
  // recorded with the child's error text but does not stop the test.
  std::vector<Json> run(const std::vector<std::string>& requests) {
    testing::ChildRun child = testing::run_driver_child(root_, requests);
    EXPECT_EQ(child.exit_code, 0) << child.err;
    std::vector<Json> out;
    for (const std::string& line : child.out) {
      auto message = wire::parse_json(line);
      if (message) out.push_back(*message);
    }
    return out;
  }
  // Takes the first message carrying an id, which skips events. With none, the test is marked
  // failed and a null Json comes back, so the caller's comparison still runs.
  Json reply(const std::string& request) {
    for (const Json& m : run({request})) {
      if (m.contains("id")) return m;
    }
    ADD_FAILURE() << "no reply to " << request;
    return Json();
  }
  // A recording program (one "[ARG]..." line per start in "<program>.calls").
  std::string install_recorder(const std::string& windows_path) {
    // The host folder is made first because copy_file does not create parents. It also throws when
    // the target already exists, so a path can be installed only once per test.
    const std::string host = platform::linux_standin::to_host(root_.host_root(), windows_path);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::filesystem::copy_file(::corvantix::testing::test_bin_dir() + "/cvx_record", host);
    return windows_path + ".calls";
  }
  // The programs are not awaited: their line may come a moment after the reply.
  std::string calls(const std::string& path) {
    std::string seen = "none";
    // Polls for at most 3000 x 10 ms, about 30 seconds. Waiting for the final newline keeps a
    // half-written line from being returned; if the file never appears, "none" comes back and
    // shows up in the failed comparison.
    for (int i = 0; i < 3000; ++i) {
      seen = root_.ctx().fs->read_file(path).value_or("none");
      if (seen.ends_with('\n')) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return seen;
  }
  testing::TempRoot root_;
};

// The order in which a snapshot lists its cards. Position counts: "reboot" is at index 8, which
// the recorded test uses to reach its action.
const std::vector<std::string> kIds = {"drives",  "smart",    "battery", "memory",
                                       "thermal", "network",  "drivers", "updates",
                                       "reboot",  "defender", "bsod"};

TEST_F(HealthDispatch, TheSnapshotSendsElevenEventsThenTheElevenNoOutputCards) {
  const std::vector<Json> messages = run({R"({"id":1,"cmd":"start_health_snapshot"})"});
  // Eleven events and one reply. The reply is the last message, so index 11 holds the snapshot and
  // 0 to 10 the events.
  ASSERT_EQ(messages.size(), 12u);
  std::vector<std::string> event_ids;
  for (std::size_t i = 0; i < 11; ++i) {
    ASSERT_EQ(messages[i].value("event", ""), "health://metric") << messages[i].dump();
    event_ids.push_back(messages[i].at("payload").at("id"));
  }
  const Json& snapshot = messages[11].at("ok");
  std::vector<std::string> ids;
  for (const Json& m : snapshot.at("metrics")) {
    ids.push_back(m.at("id"));
    // An equality of two conditions: the reboot card must have a null action here, and every other
    // card must have one.
    EXPECT_EQ(m.at("action").is_null(), m.at("id") == "reboot") << m.dump();
    // The event carried the same card.
    for (std::size_t i = 0; i < 11; ++i) {
      if (messages[i].at("payload").at("id") == m.at("id")) {
        EXPECT_EQ(messages[i].at("payload"), m);
      }
    }
  }
  // The snapshot's order is checked before ids is sorted. The events are compared only as a sorted
  // set, so they may arrive in any order.
  EXPECT_EQ(ids, kIds);
  std::sort(event_ids.begin(), event_ids.end());
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(event_ids, ids);
  EXPECT_EQ(snapshot.at("generatedAt").get<std::string>().size(), 19u);

  // This command builds the same snapshot but sends no events, so a single message is expected.
  // The two runs differ in their time stamp, which is copied over before the whole objects are
  // compared.
  const std::vector<Json> quiet = run({R"({"id":2,"cmd":"get_health_snapshot"})"});
  ASSERT_EQ(quiet.size(), 1u);
  Json same = quiet[0].at("ok");
  same["generatedAt"] = snapshot.at("generatedAt");
  EXPECT_EQ(same, snapshot);
}

// Recorded outputs of each probe's script (tests/fixtures/health, as Windows writes
// them: CRLF, one with a byte-order mark) through the driver's recorded PowerShell.
TEST_F(HealthDispatch, WithRecordedPowerShellTheCardsFollowTheRecordings) {
  // The fixtures lie outside the root, while the option takes a path in Windows form, hence the
  // translation from the host path.
  const std::string fixtures = platform::linux_standin::from_host(
      root_.host_root(), ::corvantix::testing::fixtures_dir() + "/health");
  testing::ChildRun child = testing::run_build_root_program(
      root_, "corvantix-dispatch", {"--recorded-powershell", fixtures},
      "{\"id\":1,\"cmd\":\"get_health_snapshot\"}\n");
  ASSERT_EQ(child.exit_code, 0) << child.err;
  ASSERT_EQ(child.out.size(), 1u) << child.err;
  const Json snapshot = Json::parse(child.out[0]).at("ok");
  std::vector<std::string> cards;
  for (const Json& m : snapshot.at("metrics")) {
    cards.push_back(m.at("id").get<std::string>() + " " + m.at("status").get<std::string>() + " " +
                    m.at("value").get<std::string>());
  }
  EXPECT_EQ(cards, (std::vector<std::string>{
                       "drives warn C: 87%", "smart ok Healthy", "battery unknown N/A",
                       "memory bad 93%", "thermal unknown N/A", "network ok 14 ms",
                       "drivers warn 1 device with errors", "updates warn 2 (+1 drv)",
                       "reboot warn Reboot pending", "defender ok Active", "bsod ok None"}));
  // Index 8 is the reboot card, which now has an action because its recording reports a pending
  // reboot. The escaped bytes are the UTF-8 form of the ellipsis character.
  EXPECT_EQ(snapshot.at("metrics").at(8).at("action").at("label"), "Restart now\xE2\x80\xA6");
}

TEST_F(HealthDispatch, AUriReachesTheStandInExplorerAsOneWholeArgument) {
  const std::string explorer = install_recorder("C:\\Windows\\explorer.exe");
  // In a command shell, & would start a second command and > would redirect to a file. One pair of
  // brackets in the record shows that the target arrived unsplit, with the doubled backslash of
  // the JSON decoded to a single one.
  EXPECT_EQ(reply(R"({"id":1,"cmd":"run_health_action","args":{"kind":"uri",)"
                  R"("target":"ms-settings:x&echo x>C:\\marker"}})"),
            (Json{{"id", 1}, {"ok", nullptr}}));
  EXPECT_EQ(calls(explorer), "[ms-settings:x&echo x>C:\\marker]\n");
}

TEST_F(HealthDispatch, RefusalsAnswerTheirTexts) {
  EXPECT_EQ(reply(R"({"id":1,"cmd":"run_health_action","args":{"kind":"shell",)"
                  R"("target":"taskmgr.exe"}})"),
            (Json{{"id", 1}, {"err", "rejected shell target: taskmgr.exe"}}));
  // The kind is matched by case: "uri" is accepted in the test above, while "URI" is unknown.
  EXPECT_EQ(reply(R"({"id":1,"cmd":"run_health_action","args":{"kind":"URI","target":"x"}})"),
            (Json{{"id", 1}, {"err", "unknown action kind: URI"}}));
}

TEST_F(HealthDispatch, TheDiskCheckGoesThroughTheStandInWorkerToItsCmd) {
  const std::string disk_d = R"({"id":1,"cmd":"run_health_action","args":{"kind":"shell",)"
                             R"("target":"cmd /c start \"\" cmd /k chkdsk D:"}})";
  // Must run before the recorder is installed: with no cmd.exe in System32 the start fails, and
  // the worker's error has to come back through the driver as the reply's text.
  const Json missing = reply(disk_d);
  EXPECT_EQ(missing.value("err", ""),
            "Failed to spawn 'cmd /c start \"\" cmd /k chkdsk D:': No such file or directory "
            "(os error 2)")
      << missing.dump();

  const std::string cmd = install_recorder("C:\\Windows\\System32\\cmd.exe");
  EXPECT_EQ(reply(disk_d), (Json{{"id", 1}, {"ok", nullptr}}));
  // The empty pair is the window title that start takes as its first quoted argument; it has to
  // survive as an argument of its own. The inner cmd and chkdsk arrive as full System32 paths
  // although the request gave bare names.
  EXPECT_EQ(calls(cmd),
            "[/c] [start] [] [C:\\Windows\\System32\\cmd.exe] [/k] "
            "[C:\\Windows\\System32\\chkdsk.exe] [D:]\n");
}

}  // namespace
}  // namespace corvantix
