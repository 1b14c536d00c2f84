// The duplicate finder's commands end to end through the command driver (a child
// process): a scan of a seeded tree, the removal of all but the newest copy into the
// stand-in Recycle Bin with its audit lines, and a second scan that finds nothing.
// Linux only: the child's drives are the test's own stand-in root only there.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>

#include "platform/linux/standin.h"
#endif

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "commands/driver_harness.h"
#include "common/data_dir.h"
#include "support/temp_root.h"
#include "wire/json.h"
#include "wire/writer.h"

namespace corvantix {
namespace {

using testing::TempRoot;
using wire::Json;

#ifndef _WIN32
// The one answer of a driver run of one request.
Json answer(TempRoot& root, const std::string& cmd, const Json& args) {
  Json request = Json::object();
  request["id"] = 1;
  request["cmd"] = cmd;
  request["args"] = args;
  // Each call starts a driver of its own, so nothing that an earlier request left in memory is
  // there; only the files in the root carry over.
  testing::ChildRun run = testing::run_driver_child(root, {request.dump()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // Exactly one line must come back: an event beside the reply fails the test just as silence
  // does.
  if (run.out.size() != 1) {
    ADD_FAILURE() << "answers: " << run.out.size();
    return Json();
  }
  auto reply = wire::parse_json(run.out[0]);
  // A rejection carries "err" in place of "ok". The raw line goes into the failure message, and
  // the null value returned lets the caller run on into its own checks.
  if (!reply || !reply->contains("ok")) {
    ADD_FAILURE() << run.out[0];
    return Json();
  }
  return reply->at("ok");
}

// The answer of one request of a driver that stays up between requests.
Json session_answer(testing::DriverSession& driver, int id, const std::string& cmd,
                    const Json& args) {
  const std::string reply = driver.call(id, Json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump());
  // A driver that ended early gives an empty reply, which does not parse and so is reported here
  // like a rejection, with the command's name.
  auto parsed = wire::parse_json(reply);
  if (!parsed || !parsed->contains("ok")) {
    ADD_FAILURE() << cmd << ": " << reply;
    return Json();
  }
  return parsed->at("ok");
}

// Writes a file below the root and sets its times to a fixed number of seconds, so that which copy
// is newest depends on the test's numbers and not on the moment of writing. A failed assertion
// ends only this function; the test itself goes on.
void seed(TempRoot& root, const std::string& relative, const std::string& content,
          std::int64_t modified) {
  const std::string path = root.write(relative, content);
  const platform::FileTime at{std::chrono::seconds(modified)};
  ASSERT_TRUE(root.ctx().fs->set_times(path, at, at));
}
#endif

TEST(DuplicateCommands, AScanThenTheRemovalOfAllButTheNewestLeavesNoGroup) {
#ifdef _WIN32
  GTEST_SKIP() << "the driver child sees the test's own drive only in the Linux stand-in";
#else
  TempRoot root;
  seed(root, "photos\\a.jpg", "ten bytes!", 2'000);
  seed(root, "backup\\a.jpg", "ten bytes!", 3'000);
  seed(root, "old\\a.jpg", "ten bytes!", 1'000);
  seed(root, "docs\\r.txt", "eleven byte", 5'000);
  seed(root, "docs\\r copy.txt", "eleven byte", 4'000);
  // As long as the two r files and different only in its last letter, so size alone would put it
  // in their group; only the content keeps it out.
  seed(root, "docs\\other.txt", "eleven bytf", 4'000);

  // A minimum of 1 byte lets in the seeded files, which are 10 and 11 bytes long.
  Json options = {{"roots", {root.dir()}}, {"minSizeBytes", 1}};
  // The deletion checks against the scan of its own process.
  testing::DriverSession driver(root);
  const Json scan = session_answer(driver, 1, "duplicate_finder_scan", {{"options", options}});
  ASSERT_EQ(scan["groups"].size(), 2u) << scan.dump();
  std::vector<std::vector<std::string> > groups;
  Json targets = Json::array();
  for (const Json& group : scan["groups"]) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < group["files"].size(); ++i) {
      const Json& file = group["files"][i];
      // Cuts off the root's folder and the backslash after it, which leaves the relative path
      // given to seed.
      paths.push_back(file["path"].get<std::string>().substr(root.dir().size() + 1));
      // The first file of a group is the one to keep. This relies on the scan listing the newest
      // first, which the comparison of the groups below checks.
      if (i > 0) {
        // Size and time go back just as the scan reported them, so the deletion request says which
        // state of the file was meant.
        targets.push_back({{"path", file["path"]},
                           {"expectedSize", file["size"]},
                           {"expectedModified", file["modified"]}});
      }
    }
    groups.push_back(paths);
  }
  // Files stand from newest to oldest (3000, 2000, 1000), and the group with 20 redundant bytes
  // comes before the one with 11. The comparison covers both orders.
  EXPECT_EQ(groups, (std::vector<std::vector<std::string> >{
                        {"backup\\a.jpg", "photos\\a.jpg", "old\\a.jpg"},
                        {"docs\\r.txt", "docs\\r copy.txt"}}));
  // Two spare copies of 10 bytes each; the copy that stays is not counted.
  EXPECT_EQ(scan["groups"][0]["redundantBytes"], 20);
  EXPECT_EQ(scan["filesVisited"], 6);
  EXPECT_EQ(scan["rootsScanned"], Json::array({root.dir()}));

  const Json report = session_answer(driver, 2, "duplicate_finder_delete", {{"targets", targets}});
  EXPECT_EQ(report["deleted"].size(), 3u) << report.dump();
  EXPECT_EQ(report["refused"], Json::array());
  EXPECT_EQ(report["errors"], Json::array());
  // Two files of 10 bytes and one of 11 were removed: 2 * 10 + 11 = 31.
  EXPECT_EQ(report["bytesFreed"], 31);

  std::vector<std::string> audited;
  std::ifstream log(platform::linux_standin::to_host(
      root.host_root(), data_dir(root.ctx()).value_or("") + "\\audit.log"));
  for (std::string line; std::getline(log, line);) {
    auto v = wire::parse_json(line);
    ASSERT_TRUE(v) << line;
    audited.push_back(v->at("action").get<std::string>() + " " +
                      v->at("target").get<std::string>());
  }
  std::vector<std::string> want_audit;
  // One line for each target, in the order of the request; an additional line or another order
  // fails the comparison.
  for (const Json& t : targets) want_audit.push_back("recycle " + t["path"].get<std::string>());
  EXPECT_EQ(audited, want_audit);

  auto bin = root.ctx().fs->list_dir("C:\\$Recycle.Bin\\" + std::to_string(::getuid()));
  ASSERT_TRUE(bin) << bin.error();
  std::size_t recycled = 0;
  for (const platform::DirEntry& e : *bin) recycled += e.name.starts_with("$R") ? 1 : 0;
  EXPECT_EQ(recycled, 3u);

  const Json again = answer(root, "duplicate_finder_scan", {{"options", options}});
  EXPECT_EQ(again["groups"], Json::array()) << again.dump();
  // Of the six seeded files three are left: the newest copy of each group and docs\other.txt.
  EXPECT_EQ(again["filesVisited"], 3);
#endif
}

// Picks the first file of the group as well, so that no copy would be left. The request as a whole
// still gets an answer, with the reasons under "refused" and nothing under "errors".
TEST(DuplicateCommands, DeletingEveryCopyOfAGroupLeavesThemAllWithAnErrorEach) {
#ifdef _WIN32
  GTEST_SKIP() << "the driver child sees the test's own drive only in the Linux stand-in";
#else
  TempRoot root;
  seed(root, "photos\\a.jpg", "ten bytes!", 2'000);
  seed(root, "backup\\a.jpg", "ten bytes!", 3'000);
  seed(root, "old\\a.jpg", "ten bytes!", 1'000);
  testing::DriverSession driver(root);
  const Json scan = session_answer(driver, 1, "duplicate_finder_scan",
                                   {{"options", {{"roots", {root.dir()}}, {"minSizeBytes", 1}}}});
  ASSERT_EQ(scan["groups"].size(), 1u) << scan.dump();
  Json targets = Json::array();
  Json refused = Json::array();
  for (const Json& file : scan["groups"][0]["files"]) {
    targets.push_back({{"path", file["path"]},
                       {"expectedSize", file["size"]},
                       {"expectedModified", file["modified"]}});
    // Built in the same loop as the targets, so the refusals are expected in the order of the
    // request.
    refused.push_back(
        {{"path", file["path"]},
         {"reason", "refused: every copy of its duplicate group was picked; one must stay"}});
  }
  const Json report = session_answer(driver, 2, "duplicate_finder_delete", {{"targets", targets}});
  EXPECT_EQ(report["deleted"], Json::array());
  EXPECT_EQ(report["refused"], refused);
  EXPECT_EQ(report["errors"], Json::array());
  // Looks at the disk as well, since the report alone would not show a file that was removed and
  // yet listed as refused.
  for (const char* left : {"photos\\a.jpg", "backup\\a.jpg", "old\\a.jpg"}) {
    EXPECT_TRUE(root.ctx().fs->exists(root.path(left))) << left;
  }

  // A driver without a scan of its own deletes nothing.
  const Json fresh = answer(root, "duplicate_finder_delete", {{"targets", {targets[0]}}});
  // The target is a real copy that the session's scan did find, but answer starts a new process
  // that has not scanned anything.
  EXPECT_EQ(fresh["refused"][0]["reason"], "refused: not a copy found by the last duplicate scan");
#endif
}

TEST(DuplicateCommands, DrivesAndNetworkPathsFollowTheStandInDriveTable) {
#ifdef _WIN32
  GTEST_SKIP() << "the driver child sees the test's own drive only in the Linux stand-in";
#else
  TempRoot root;
  ASSERT_TRUE(root.ctx().fs->create_directories("N:\\"));
  // The stream is a temporary and closes at the end of the statement, so the line is on disk
  // before the driver starts. It gives drive N its kind and its label.
  std::ofstream(root.host_root() + "/drives.txt") << "N network Team\n";
  const Json drives = answer(root, "duplicate_finder_drives", Json::object());
  ASSERT_TRUE(drives.is_array()) << drives.dump();
  std::vector<std::string> kinds;
  for (const Json& d : drives) {
    kinds.push_back(d["letter"].get<std::string>() + " " + d["kind"].get<std::string>());
  }
  // C and Z have no line in drives.txt and come out as fixed. The list runs by letter, which is
  // why N is drives[1] below.
  EXPECT_EQ(kinds, (std::vector<std::string>{"C fixed", "N network", "Z fixed"}));
  EXPECT_EQ(drives[1]["label"], "Team");
  EXPECT_TRUE(drives[0]["label"].is_null());
  EXPECT_TRUE(drives[0]["totalBytes"].is_number_unsigned());

  // The test does not create x on either drive, so the answer has to come from the drive letter.
  EXPECT_EQ(answer(root, "path_is_network", {{"path", "N:\\x"}}), true);
  EXPECT_EQ(answer(root, "path_is_network", {{"path", "C:\\x"}}), false);
#endif
}

}  // namespace
}  // namespace corvantix
