// The drift, smart score, boot report and restore point commands through the command
// driver on the stand-in, which has no PowerShell: a snapshot taken, listed, compared and
// refused a delete outside (with its audit lines), the score's five sub-scores, the empty
// boot report, and a restore point handed to the stand-in worker.
#include <gtest/gtest.h>

#include <algorithm>

#include "cleanup/audit_log.h"
#include "commands/driver_harness.h"
#include "core/winpath.h"
#include "health/drift_snapshot.h"
#include "wire/json.h"

namespace corvantix {
namespace {

using wire::Json;

class HealthReportDispatch : public ::testing::Test {
 protected:
  // The "ok" of each reply by its id (1, 2, ...): background replies come as their jobs
  // end.
  std::vector<Json> replies(const std::vector<std::string>& requests) {
    testing::ChildRun child = testing::run_driver_child(root_, requests);
    EXPECT_EQ(child.exit_code, 0) << child.err;
    std::vector<Json> out(requests.size());
    std::size_t seen = 0;
    for (const std::string& line : child.out) {
      auto message = wire::parse_json(line);
      if (!message || !message->contains("id")) continue;
      EXPECT_TRUE(message->contains("ok")) << line;
      const std::size_t id = message->value("id", std::size_t{0});
      if (id < 1 || id > out.size()) continue;
      out[id - 1] = message->value("ok", Json());
      ++seen;
    }
    EXPECT_EQ(seen, requests.size());
    return out;
  }
  std::vector<cleanup::AuditEntry> audit() { return cleanup::read_audit_log(root_.ctx()); }

  testing::TempRoot root_;
};

TEST_F(HealthReportDispatch, ASnapshotIsWrittenListedComparedAndKeptFromADeleteOutside) {
  const std::vector<Json> taken = replies({R"({"id":1,"cmd":"drift_take_snapshot"})"});
  ASSERT_EQ(taken.size(), 1u);
  const std::string file = taken[0].value("file", "");
  EXPECT_EQ(winpath::parent(file), health::drift_folder_path(root_.ctx()));
  EXPECT_TRUE(root_.ctx().fs->exists(file));
  EXPECT_EQ(taken[0]["services"], 0);
  EXPECT_EQ(taken[0]["tasks"], 0);

  const Json file_text = file;
  const std::string outside = root_.write("keep.json", "{}");
  const std::vector<Json> answers = replies({
      R"({"id":1,"cmd":"drift_list_snapshots"})",
      R"({"id":2,"cmd":"drift_diff","args":{"beforeFile":)" + file_text.dump() +
          R"(,"afterFile":)" + file_text.dump() + "}}",
      R"({"id":3,"cmd":"drift_delete_snapshot","args":{"file":)" + Json(outside).dump() + "}}",
      R"({"id":4,"cmd":"drift_diff","args":{"beforeFile":"C:\\nothing.json","afterFile":""}})",
      R"({"id":5,"cmd":"drift_delete_snapshot","args":{"file":""}})",
  });
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(answers[0], Json::array({taken[0]}));
  const Json& diff = answers[1];
  EXPECT_EQ(diff["before"], taken[0]["timestamp"]);
  EXPECT_EQ(diff["after"], taken[0]["timestamp"]);
  for (const char* key :
       {"appsAdded", "appsRemoved", "startupAdded", "startupRemoved", "servicesAdded",
        "servicesRemoved", "tasksAdded", "tasksRemoved", "driversAdded", "driversRemoved"}) {
    EXPECT_EQ(diff[key], Json::array()) << key;
  }
  EXPECT_EQ(answers[2], false);
  EXPECT_TRUE(answers[3].is_null());
  EXPECT_EQ(answers[4], false);
  EXPECT_TRUE(root_.ctx().fs->exists(outside));

  // One line per refused delete, in the order their jobs ended.
  std::vector<cleanup::AuditEntry> lines = audit();
  std::sort(lines.begin(), lines.end(),
            [](const auto& a, const auto& b) { return a.target < b.target; });
  ASSERT_EQ(lines.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(lines[i].action, "drift-delete");
    EXPECT_EQ(lines[i].bytes, 0u);
    EXPECT_FALSE(lines[i].ok);
    EXPECT_EQ(lines[i].error, "delete returned false");
  }
  EXPECT_EQ(lines[0].target, "");
  EXPECT_EQ(lines[1].target, outside);

  // The commands of one run go side by side: the listing comes in a run of its own.
  EXPECT_EQ(replies({R"({"id":1,"cmd":"drift_delete_snapshot","args":{"file":)" + file_text.dump() +
                     "}}"}),
            std::vector<Json>{true});
  EXPECT_EQ(replies({R"({"id":1,"cmd":"drift_list_snapshots"})"}),
            std::vector<Json>{Json::array()});
  const std::vector<cleanup::AuditEntry> after = audit();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[2].target, file);
  EXPECT_TRUE(after[2].ok);
  EXPECT_EQ(after[2].error, std::nullopt);
}

TEST_F(HealthReportDispatch, TheScoreTheBootReportAndARestorePointThroughTheWorker) {
  const std::vector<Json> answers = replies({
      R"({"id":1,"cmd":"smart_score"})",
      R"({"id":2,"cmd":"boot_report"})",
      R"({"id":3,"cmd":"create_restore_point","args":{"description":"Corvantix - pre-clean"}})",
      R"({"id":4,"cmd":"create_restore_point","args":{"description":""}})",
  });
  ASSERT_EQ(answers.size(), 4u);
  std::vector<std::string> ids;
  for (const Json& s : answers[0]["subscores"]) ids.push_back(s["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"privacy", "extensions", "stale", "drivers", "drift"}));
  EXPECT_EQ(answers[1], Json::parse(R"({"events":[],"degradations":[],"averageMs":0,"lastMs":0})"));
  // The stand-in worker runs the handler, which finds no PowerShell either.
  EXPECT_EQ(answers[2]["ok"], false);
  EXPECT_EQ(answers[2]["message"], "Failed (System Protection may be off for C:\\)");
  EXPECT_EQ(answers[2]["createdAt"].get<std::string>().size(), 20u);
  // The worker refuses an empty description before any script.
  EXPECT_EQ(answers[3]["message"], "Invalid restore point description length");
}

}  // namespace
}  // namespace corvantix
