// The cleanup rows as the dispatcher calls them: argument keys and decoding failures,
// JSON answers, what a row writes to the audit log and the shredder's events.
#include "commands/cleanup_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "cleanup/audit_log.h"
#include "cleanup/cleanup_fixture.h"
#include "cleanup/scan_history.h"
#include "commands/app_state.h"
#include "runtime/outbound_queue.h"
#include "runtime/runtime.h"
#include "wire/json.h"

namespace corvantix::commands {
namespace {

using testing::CleanupRoot;

class CleanupCommands : public ::testing::Test {
 protected:
  // The ports are built from the four members declared above them. Members are constructed in the
  // order of declaration, not of this list, so ports_ must stay below overwriter_, which is
  // dereferenced here.
  CleanupCommands()
      : bin_(root_.ctx(), root_.path("holding")),
        overwriter_(platform::make_system_file_overwriter()),
        ports_{locks_, bin_, shell_, *overwriter_} {}

  // Finds the row by name and runs its body directly on the test's thread, so background rows have
  // finished when this returns. The environment is new for each call, but it stands on the
  // fixture's members, so files, events and recorded calls carry over from one call to the next
  // within a test.
  Result<std::string> call(std::string_view name, const std::string& args_json) {
    CleanupBody body = cleanup_command_body(name);
    if (body == nullptr) return make_error("no row");
    Result<wire::Json> args = wire::parse_json(args_json);
    EXPECT_TRUE(args.ok()) << args_json;
    CommandEnv env{state_, runtime_, runtime::EventSink(queue_), root_.ctx()};
    return body(env, wire::Arguments(*args), ports_);
  }

  // Empties the queue, so a later call returns just what was sent since.
  std::vector<runtime::Message> events() {
    std::vector<runtime::Message> out;
    while (auto m = queue_->try_pop()) out.push_back(std::move(*m));
    return out;
  }

  CleanupRoot root_;
  testing::InProcessLocks locks_;
  testing::RecordingBin bin_;
  testing::RecordingShell shell_;
  std::unique_ptr<platform::FileOverwriter> overwriter_;
  CleanupPorts ports_;
  AppState state_;
  runtime::Runtime runtime_{runtime::RuntimeOptions{1, 1}};
  std::shared_ptr<runtime::OutboundQueue> queue_ = std::make_shared<runtime::OutboundQueue>();
};

TEST(CleanupRows, EveryCommandRunsInItsMode) {
  const std::map<std::string_view, Mode> want = {
      {"delete_items", Mode::synchronous},        {"delete_paths", Mode::synchronous},
      {"delete_user_module", Mode::synchronous},  {"open_audit_log", Mode::synchronous},
      {"clear_audit_log", Mode::synchronous},     {"audit_log_size", Mode::synchronous},
      {"open_recycle_bin", Mode::synchronous},    {"reveal_path", Mode::synchronous},
      {"reveal_scanned_path", Mode::synchronous}, {"shred_file", Mode::background},
      {"audit_log_read", Mode::background},       {"audit_log_export_csv", Mode::background},
      {"record_scan_run", Mode::background},      {"list_scan_history", Mode::background},
      {"clear_scan_history", Mode::background},
  };
  std::map<std::string_view, Mode> rows;
  for (const CommandSpec& row : cleanup_commands()) rows[row.name] = row.mode;
  // Comparing whole maps catches a missing row, an extra row and a changed mode alike. A new
  // command therefore has to be added to the list above.
  EXPECT_EQ(rows, want);
}

TEST_F(CleanupCommands, ArgumentsAreDecodedByKeyBeforeAnythingRuns) {
  // A real file, named as the first and valid item of a delete_items case whose second item is
  // bad. It would be gone if items were run while the list was still being decoded.
  const std::string file = root_.write("stays.txt", "s");
  struct Case {
    std::string command, args, key;
  };
  // Several numbers lie just outside their type: 256 is one more than an unsigned byte holds, and
  // 4294967296 is 2^32, one more than 32 bits hold. Kinds keep letter case, so "Registry-Key" is
  // no kind. An error inside a nested value is reported under the outer key, "items" or "run".
  const Case cases[] = {
      {"shred_file", R"({"path":"x","passes":256})", "passes"},
      {"shred_file", R"({"path":"x","passes":-1})", "passes"},
      {"shred_file", R"({"path":"x","passes":2.5})", "passes"},
      {"shred_file", R"({"passes":1})", "path"},
      {"delete_items",
       R"({"items":[{"path":)" + wire::quote(file) + R"(},{"path":"y","kind":"Registry-Key"}]})",
       "items"},
      {"delete_items", R"({"items":[["a","file",null,"x"]]})", "items"},
      {"delete_paths", R"({"paths":"C:\\x"})", "paths"},
      {"delete_user_module", R"({})", "moduleId"},
      {"audit_log_read", R"({"limit":10})", "offset"},
      {"audit_log_read", R"({"limit":-1,"offset":"x"})", "limit"},  // the first key fails first
      {"audit_log_read", R"({"limit":1,"offset":0,"query":5})", "query"},
      {"audit_log_export_csv", R"({})", "target"},
      {"record_scan_run",
       R"({"run":{"ts":"2024-01-01T00:00:00Z","modulesRun":4294967296,"totalItems":0,"totalBytes":0,"deletedItems":0,"deletedBytes":0,"durationMs":0}})",
       "run"},
      {"record_scan_run", R"({"run":{"ts":"not a time","modulesRun":1}})", "run"},
      {"list_scan_history", R"({"limit":"all"})", "limit"},
      {"reveal_path", R"({})", "path"},
      {"reveal_scanned_path", R"({"path":"C:\\x"})", "scanRoots"},
  };
  for (const Case& c : cases) {
    auto answer = call(c.command, c.args);
    ASSERT_FALSE(answer) << c.command << " " << c.args;
    const std::string prefix = "invalid args `" + c.key + "` for command `" + c.command + "`: ";
    // A search that may match at position 0 alone is a starts-with test. The text after the colon
    // is left open.
    EXPECT_EQ(answer.error().rfind(prefix, 0), 0u) << answer.error();
  }
  // From here on, no trace of any case may be found: the file stays, and nothing has reached the
  // bin, the audit log, the event queue or the history file.
  EXPECT_TRUE(root_.ctx().fs->exists(file));
  EXPECT_TRUE(bin_.handed().empty());
  EXPECT_TRUE(root_.audit_lines().empty());
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(root_.ctx().fs->exists(cleanup::scan_history_path(root_.ctx())));
}

TEST_F(CleanupCommands, DeleteItemsAndDeletePathsAnswerOneResultPerEntry) {
  const std::string file = root_.write("junk.tmp", "12345");
  // The path as a quoted JSON string, used both in the request and in the expected answer, so
  // backslashes are escaped the same way in both.
  const std::string escaped = wire::dump(wire::Json(file));
  auto answer = call("delete_items", R"({"items":[{"path":)" + escaped + "}]}");
  ASSERT_TRUE(answer) << answer.error();
  // The file held "12345", hence 5 bytes. The answer is compared as text, which also fixes the
  // order of its keys.
  EXPECT_EQ(*answer, "[{\"path\":" + escaped + ",\"ok\":true,\"error\":null,\"bytes\":5}]");
  EXPECT_EQ(call("delete_items", R"({"items":[]})").value(), "[]");
  EXPECT_EQ(call("delete_paths", R"({"paths":[]})").value(), "[]");
  // The first call has removed this file, so the same path now fails. The failure stands inside
  // the entry while the command itself succeeds, so one bad path cannot hide the results of the
  // others.
  EXPECT_EQ(
      call("delete_paths", R"({"paths":[)" + escaped + "]}").value(),
      "[{\"path\":" + escaped + ",\"ok\":false,\"error\":\"path does not exist\",\"bytes\":0}]");
}

TEST_F(CleanupCommands, ShreddingEmitsOneEventPerPassAndWritesTheShredLine) {
  root_.write("secret.txt", "top secret");
  const std::string path = root_.process_wide("secret.txt");
  const std::string quoted = wire::quote(path);
  auto answer = call("shred_file", R"({"path":)" + quoted + R"(,"passes":2})");
  ASSERT_TRUE(answer) << answer.error();
  // The text "top secret" has 10 bytes. They are counted once, not once for each of the two
  // passes.
  EXPECT_EQ(*answer,
            "{\"path\":" + quoted + ",\"ok\":true,\"message\":\"Shredded (2 pass)\",\"bytes\":10}");
  const auto sent = events();
  ASSERT_EQ(sent.size(), 2u);
  // Passes are numbered from 1, so the two events read 1 of 2 and 2 of 2.
  for (std::uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(sent[i].name, "shred://progress");
    EXPECT_EQ(sent[i].payload,
              "{\"pass\":" + std::to_string(i + 1) + ",\"path\":" + quoted + ",\"total\":2}");
  }
  // A missing file is an ordinary answer with ok false, not a command error, and it is still
  // written to the audit log, as the second entry below shows.
  auto missing = call("shred_file", R"({"path":"C:\\not\\there.bin","passes":0})");
  EXPECT_EQ(missing.value(),
            R"({"path":"C:\\not\\there.bin","ok":false,"message":"file not found","bytes":0})");

  const auto entries = cleanup::read_audit_log(root_.ctx());
  // Read straight from the log the entries come oldest first: index 0 is the successful shred,
  // index 1 the missing file.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].action, "shred");
  EXPECT_EQ(entries[0].target, path);
  EXPECT_EQ(entries[0].bytes, 10u);
  EXPECT_TRUE(entries[0].ok);
  EXPECT_EQ(entries[0].error, std::nullopt);
  EXPECT_FALSE(entries[1].ok);
  EXPECT_EQ(entries[1].error, "file not found");
}

TEST_F(CleanupCommands, TheAuditLogRows) {
  // With no log written yet, both size and read answer with empty values instead of an error.
  EXPECT_EQ(call("audit_log_size", "{}").value(), "0");
  EXPECT_EQ(call("audit_log_read", R"({"limit":5,"offset":0})").value(),
            R"({"total":0,"entries":[],"actions":[]})");
  auto opened = call("open_audit_log", "{}");
  EXPECT_EQ(opened.value(), wire::quote(root_.audit_log()));

  cleanup::audit_log_append(root_.ctx(), locks_, "recycle", "C:\\a", 1, true, std::nullopt);
  cleanup::audit_log_append(root_.ctx(), locks_, "shred", "C:\\b", 2, true, std::nullopt);
  // A limit of 0 is raised to one, and the newest line is the one taken. The null filter and the
  // empty query leave both lines in the total.
  auto page = wire::parse_json(
      call("audit_log_read", R"({"limit":0,"offset":0,"actionFilter":null,"query":""})").value());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->at("total"), 2);
  ASSERT_EQ(page->at("entries").size(), 1u);
  EXPECT_EQ(page->at("entries")[0].at("target"), "C:\\b");

  const std::string csv = root_.path("log.csv");
  // The answer is the number of exported lines, without the CSV header.
  EXPECT_EQ(call("audit_log_export_csv", R"({"target":)" + wire::quote(csv) + "}").value(), "2");
  auto failed = call("audit_log_export_csv",
                     R"({"target":)" + wire::quote(root_.path("no\\such\\log.csv")) + "}");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("(os error "), std::string::npos) << failed.error();

  // The size must be above zero first, or the 0 after clearing would prove nothing.
  EXPECT_NE(call("audit_log_size", "{}").value(), "0");
  EXPECT_EQ(call("clear_audit_log", "{}").value(), "null");
  EXPECT_EQ(call("audit_log_size", "{}").value(), "0");
}

TEST_F(CleanupCommands, TheScanHistoryRows) {
  // Sent with an offset of two hours and one decimal. It is stored in UTC with three, so
  // 09:08:09.5+02:00 comes back as 07:08:09.500Z.
  const std::string run =
      R"({"ts":"2024-03-05T09:08:09.5+02:00","modulesRun":3,"totalItems":4,"totalBytes":5,"deletedItems":1,"deletedBytes":2,"durationMs":6,"source":"smart"})";
  EXPECT_EQ(call("list_scan_history", "{}").value(), "[]");
  // The same run three times: the history keeps equal runs apart and does not merge them.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(call("record_scan_run", R"({"run":)" + run + "}").value(), "null");
  const std::string stored =
      R"({"ts":"2024-03-05T07:08:09.500Z","modulesRun":3,"totalItems":4,"totalBytes":5,"deletedItems":1,"deletedBytes":2,"durationMs":6,"source":"smart"})";
  // A null limit counts as no limit, so all three runs come back.
  EXPECT_EQ(call("list_scan_history", R"({"limit":null})").value(),
            "[" + stored + "," + stored + "," + stored + "]");
  EXPECT_EQ(call("list_scan_history", R"({"limit":1})").value(), "[" + stored + "]");
  // Here a limit of 0 gives nothing, unlike audit_log_read, where it still gives one entry.
  EXPECT_EQ(call("list_scan_history", R"({"limit":0})").value(), "[]");
  EXPECT_EQ(call("clear_scan_history", "{}").value(), "null");
  EXPECT_EQ(call("list_scan_history", "{}").value(), "[]");
}

TEST_F(CleanupCommands, TheExplorerRows) {
  EXPECT_EQ(call("reveal_path", R"({"path":"Downloads\\a.txt"})").error(), "path must be absolute");
  // With an empty list of roots no path can lie inside one, so even an absolute path is turned
  // down.
  EXPECT_EQ(call("reveal_scanned_path", R"({"path":"C:\\x","scanRoots":[]})").error(),
            "path outside scanned roots");
  EXPECT_EQ(call("open_recycle_bin", "{}").value(), "null");
  // The recorder holds the bin call alone, so the two refused paths never reached the shell.
  EXPECT_EQ(shell_.calls(), (std::vector<testing::ShellCall>{{"recycle-bin", ""}}));
}

TEST_F(CleanupCommands, DeleteUserModuleRefusesAnIdThatNamesNoFolder) {
  // The key is present and holds a string, so decoding passes. The error is the row's own text,
  // without the "invalid args" prefix.
  EXPECT_EQ(call("delete_user_module", R"({"moduleId":""})").error(), "invalid module id");
}

}  // namespace
}  // namespace corvantix::commands
