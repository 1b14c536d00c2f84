// The run history of a pipeline and its four commands: the newest 50 reports first, a
// damaged file read as empty, the defaults of missing keys, the file name filter, and
// the exact layout of the history file and of an exported report.
#include "pipelines/run_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/app_state.h"
#include "commands/pipeline_run_commands.h"
#include "common/fake_ports.h"
#include "inbox/inbox_fakes.h"
#include "runtime/runtime.h"
#include "wire/json.h"

namespace corvantix::pipelines {
namespace {

// Only the two ids vary. For "nightly" and "r1" the result is the report that kSamplePretty spells
// out, so a change to a value here needs the same change in that text. The totals are written by
// hand and equal the first step's counts, as the second step adds only zeros.
PipelineRunReport sample_report(std::string pipeline_id, std::string run_id) {
  PipelineRunReport r;
  r.run_id = std::move(run_id);
  r.pipeline_id = std::move(pipeline_id);
  r.pipeline_name = "Nightly";
  r.started_at = testing::sample_instant(0);
  // The argument counts nanoseconds: 1.5 seconds after 07:08:09 gives the 07:08:10.500Z of the
  // expected text, which shows that a fraction is written only where there is one.
  r.finished_at = testing::sample_instant(1'500'000'000);
  PipelineStepReport step;
  step.module_id = "system-junk";
  step.module_name = "System junk";
  step.items_found = 3;
  step.bytes_found = 4096;
  step.items_cleaned = 2;
  step.bytes_cleaned = 1024;
  step.duration_ms = 12;
  // The first step leaves error and skipped at their defaults while the second sets both, so the
  // layout is checked for a null and a text error and for both values of the flag.
  r.steps = {
      step, PipelineStepReport{"ghost", "ghost", 0, 0, 0, 0, 0, "skipped: pipeline aborted", true}};
  r.total_items_found = 3;
  r.total_bytes_found = 4096;
  r.total_items_cleaned = 2;
  r.total_bytes_cleaned = 1024;
  return r;
}

// The indented form of sample_report("nightly", "r1"), as the history file and an
// export hold it (here at nesting level zero).
const char* kSamplePretty = R"({
  "runId": "r1",
  "pipelineId": "nightly",
  "pipelineName": "Nightly",
  "startedAt": "2024-03-05T07:08:09Z",
  "finishedAt": "2024-03-05T07:08:10.500Z",
  "steps": [
    {
      "moduleId": "system-junk",
      "moduleName": "System junk",
      "itemsFound": 3,
      "bytesFound": 4096,
      "itemsCleaned": 2,
      "bytesCleaned": 1024,
      "durationMs": 12,
      "error": null,
      "skipped": false
    },
    {
      "moduleId": "ghost",
      "moduleName": "ghost",
      "itemsFound": 0,
      "bytesFound": 0,
      "itemsCleaned": 0,
      "bytesCleaned": 0,
      "durationMs": 0,
      "error": "skipped: pipeline aborted",
      "skipped": true
    }
  ],
  "totalItemsFound": 3,
  "totalBytesFound": 4096,
  "totalItemsCleaned": 2,
  "totalBytesCleaned": 1024,
  "cancelled": false
})";

// Shifts a text one nesting level to the right: two spaces go before the first character and after
// each newline, so "{\n}" becomes "  {\n  }". The text must not end in a newline, or two stray
// spaces would follow it.
std::string indented(const std::string& text) {
  std::string out = "  ";
  for (char c : text) {
    out.push_back(c);
    if (c == '\n') out += "  ";
  }
  return out;
}

// Each test gets a root, a lock fake and a command environment of its own. Appends go straight to
// the history functions through append(), commands go through call(), and both work on the same
// context, so one sees what the other wrote.
class RunHistory : public ::testing::Test {
 protected:
  platform::Context& ctx() { return root_.ctx(); }
  std::string file(const std::string& id) {
    return pipeline_runs_file(pipeline_runs_dir(ctx()), id);
  }
  // Puts raw text in the history's place without the append code, for contents that an append
  // would not produce. The folder is made first because writing a file makes no folders. A failed
  // ASSERT here leaves only this helper, not the calling test.
  void store(const std::string& id, const std::string& text) {
    ASSERT_TRUE(ctx().fs->create_directories(pipeline_runs_dir(ctx())));
    ASSERT_TRUE(ctx().fs->write_file(file(id), text));
  }
  Status append(const PipelineRunReport& report) {
    return append_pipeline_run(ctx(), locks_, report);
  }
  // Looks the command up by name in the real command table and runs its body directly, with no
  // window or dispatcher between. A name without a row gives the error "no row", which the
  // callers' value_or("?") turns into a visible mismatch. The argument check is an EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  Result<std::string> call(std::string_view name, const std::string& args_json) {
    for (const commands::CommandSpec& row : commands::pipeline_run_commands()) {
      if (row.name != name) continue;
      Result<wire::Json> args = wire::parse_json(args_json);
      EXPECT_TRUE(args.ok()) << args_json;
      commands::CommandEnv env{state_, runtime_, events_, ctx()};
      return row.body(env, wire::Arguments(*args));
    }
    return make_error("no row");
  }

  // Declared first and therefore destroyed last, after the runtime and the event sink below it.
  testing::InboxRoot root_;
  testing::FakeLocks locks_;
  AppState state_;
  runtime::Runtime runtime_{runtime::RuntimeOptions{1, 1}};
  runtime::EventSink events_;
};

TEST_F(RunHistory, TheFileHoldsTheNewestFiftyNewestFirstInTheIndentedLayout) {
  // One append more than the history keeps: r0 to r50 go in, and the oldest one has to drop out.
  for (int i = 0; i < 51; ++i) {
    ASSERT_TRUE(append(sample_report("nightly", "r" + std::to_string(i))));
  }
  std::vector<PipelineRunReport> runs = read_pipeline_runs(ctx(), file("nightly"));
  ASSERT_EQ(runs.size(), 50u);
  EXPECT_EQ(runs.front().run_id, "r50");
  EXPECT_EQ(runs.back().run_id, "r1");  // r0 is gone
  // The append took the file's cross-process lock, every time.
  EXPECT_EQ(locks_.paths(), std::vector<std::string>(51, file("nightly")));

  // Start again from no file, so that the next append leaves a single report whose text can be
  // compared byte for byte.
  ASSERT_TRUE(ctx().fs->remove_file(file("nightly")));
  ASSERT_TRUE(append(sample_report("nightly", "r1")));
  auto text = ctx().fs->read_file(file("nightly"));
  ASSERT_TRUE(text) << text.error();
  // The reports sit one level inside the array, hence the extra indentation, and the closing
  // bracket is the last byte: no newline follows it.
  EXPECT_EQ(*text, "[\n" + indented(kSamplePretty) + "\n]");
  EXPECT_FALSE(ctx().fs->exists(file("nightly") + ".tmp"));
}

// One fault anywhere makes the whole file count as empty; good reports in it are not rescued.
// Among the cases, 4294967296 is 2^32, one more than an unsigned 32-bit count can hold, and the
// last case has a sound array that is spoilt only by the text after it.
TEST_F(RunHistory, AnUnreadableHistoryReadsAsEmptyAndTheNextAppendReplacesIt) {
  // Serves twice: with text after it as a damaged file, and with only white space around it as a
  // good one, so the two outcomes differ by nothing but those extra characters.
  const std::string valid = "[" + std::string(kSamplePretty) + "]";
  struct Case {
    const char* rule;
    std::string text;
  } cases[] = {
      {"not JSON", "{{ not json"},
      {"an object, not an array", kSamplePretty},
      {"a report without pipelineId",
       R"([{"pipelineName":"N","startedAt":"2024-03-05T07:08:09Z","finishedAt":"2024-03-05T07:08:09Z","steps":[],"totalItemsFound":0,"totalBytesFound":0,"totalItemsCleaned":0,"totalBytesCleaned":0}])"},
      {"a known key twice in one report",
       R"([{"pipelineId":"a","pipelineId":"b","pipelineName":"N","startedAt":"2024-03-05T07:08:09Z","finishedAt":"2024-03-05T07:08:09Z","steps":[],"totalItemsFound":0,"totalBytesFound":0,"totalItemsCleaned":0,"totalBytesCleaned":0}])"},
      {"a count beyond 32 bits",
       R"([{"pipelineId":"a","pipelineName":"N","startedAt":"2024-03-05T07:08:09Z","finishedAt":"2024-03-05T07:08:09Z","steps":[],"totalItemsFound":4294967296,"totalBytesFound":0,"totalItemsCleaned":0,"totalBytesCleaned":0}])"},
      {"a good report followed by text", valid + " x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Overwrites the file that the previous case's append left behind, so each case starts from
    // its own damaged text.
    store("nightly", c.text);
    // The fallback "?" would appear if the command failed. A damaged file must give the normal
    // answers for an empty history, null and [], and not an error.
    EXPECT_EQ(call("last_pipeline_run", R"({"pipelineId":"nightly"})").value_or("?"), "null");
    EXPECT_EQ(call("list_pipeline_runs", R"({"pipelineId":"nightly"})").value_or("?"), "[]");
    ASSERT_TRUE(append(sample_report("nightly", "fresh")));
    std::vector<PipelineRunReport> runs = read_pipeline_runs(ctx(), file("nightly"));
    // Exactly one report: nothing of the damaged text was carried over, not even the sound report
    // "r1" of the last case.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].run_id, "fresh");
  }
  // White space around the array is fine.
  store("nightly", "\n  " + valid + "\n");
  EXPECT_EQ(read_pipeline_runs(ctx(), file("nightly")).size(), 1u);
}

// The absent runId, error, skipped and cancelled come back as an empty string, null, false and
// false. The unknown key "note" may even appear twice, while a known key given twice damages the
// file. The start time 08:08:09+01:00 is answered in UTC as 07:08:09Z.
TEST_F(RunHistory, MissingKeysTakeTheirDefaultsAndUnknownOnesAreSkipped) {
  store("nightly",
        R"([{"pipelineId":"nightly","pipelineName":"N","startedAt":"2024-03-05T08:08:09+01:00",)"
        R"("finishedAt":"2024-03-05T07:08:09.250Z","note":{"x":[1,2]},"note":true,)"
        R"("steps":[{"moduleId":"m","moduleName":"M","itemsFound":1,"bytesFound":2,)"
        R"("itemsCleaned":0,"bytesCleaned":0,"durationMs":3}],)"
        R"("totalItemsFound":1,"totalBytesFound":2,"totalItemsCleaned":0,"totalBytesCleaned":0}])");
  // The full answer is compared, so this also pins the order of the keys and the compact form that
  // commands use, unlike the indented form of the file.
  EXPECT_EQ(call("last_pipeline_run", R"({"pipelineId":"nightly"})").value_or("?"),
            R"({"runId":"","pipelineId":"nightly","pipelineName":"N",)"
            R"("startedAt":"2024-03-05T07:08:09Z","finishedAt":"2024-03-05T07:08:09.250Z",)"
            R"("steps":[{"moduleId":"m","moduleName":"M","itemsFound":1,"bytesFound":2,)"
            R"("itemsCleaned":0,"bytesCleaned":0,"durationMs":3,"error":null,"skipped":false}],)"
            R"("totalItemsFound":1,"totalBytesFound":2,"totalItemsCleaned":0,)"
            R"("totalBytesCleaned":0,"cancelled":false})");
}

TEST_F(RunHistory, ListsWithAndWithoutALimit) {
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(append(sample_report("nightly", std::to_string(i))));
  // Returns the run ids in the order of the answer. After a failed command it records the failure
  // and gives an empty list, so the answer is not parsed.
  auto ids = [&](const std::string& args) {
    std::vector<std::string> out;
    Result<std::string> answer = call("list_pipeline_runs", args);
    EXPECT_TRUE(answer) << answer.error();
    if (!answer) return out;
    const wire::Json list = wire::parse_json(*answer).value();
    for (const auto& r : list) out.push_back(r.at("runId"));
    return out;
  };
  // A null limit means the same as none, zero is a real limit that gives nothing, and 2^64 - 1,
  // the largest unsigned 64-bit value, must pass without overflow and give all four. A pipeline
  // without a history lists as empty.
  struct Case {
    const char* args;
    std::vector<std::string> ids;
  } cases[] = {
      {R"({"pipelineId":"nightly"})", {"3", "2", "1", "0"}},
      {R"({"pipelineId":"nightly","limit":null})", {"3", "2", "1", "0"}},
      {R"({"pipelineId":"nightly","limit":2})", {"3", "2"}},
      {R"({"pipelineId":"nightly","limit":0})", {}},
      {R"({"pipelineId":"nightly","limit":18446744073709551615})", {"3", "2", "1", "0"}},
      {R"({"pipelineId":"weekly"})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(ids(c.args), c.ids);
  }
  // Pipeline "n" has no history, which alone would answer an empty list, so the error can only
  // come from the limit.
  Result<std::string> negative = call("list_pipeline_runs", R"({"pipelineId":"n","limit":-1})");
  ASSERT_FALSE(negative);
  EXPECT_TRUE(negative.error().starts_with("invalid args `limit` for command `list_pipeline_runs`"))
      << negative.error();
}

// The file name is made from the id with the space and the exclamation mark dropped, so "night
// ly!" and "nightly" meet in one history.
TEST_F(RunHistory, IdsThatDifferOnlyInDroppedCharactersShareOneFile) {
  EXPECT_EQ(file("night ly!"), file("nightly"));
  // An id with no character left still gives a path in the folder, with a file name that is only
  // the extension.
  EXPECT_TRUE(file("!!").ends_with("\\.json")) << file("!!");
  ASSERT_TRUE(append(sample_report("night ly!", "a")));
  ASSERT_TRUE(append(sample_report("nightly", "b")));
  std::vector<PipelineRunReport> runs = read_pipeline_runs(ctx(), file("nightly"));
  ASSERT_EQ(runs.size(), 2u);
  // Each report keeps the id it was appended with; sharing a file does not rewrite it, and reading
  // does not filter by it.
  EXPECT_EQ(runs[0].pipeline_id, "nightly");
  EXPECT_EQ(runs[1].pipeline_id, "night ly!");
}

TEST_F(RunHistory, ClearRemovesTheFileAndLeavesTheFolder) {
  // Nothing has been appended yet: clearing a history that does not exist succeeds with the same
  // answer as a real clear.
  EXPECT_EQ(call("clear_pipeline_runs", R"({"pipelineId":"nightly"})").value_or("?"), "null");
  ASSERT_TRUE(append(sample_report("nightly", "r1")));
  EXPECT_EQ(call("clear_pipeline_runs", R"({"pipelineId":"nightly"})").value_or("?"), "null");
  EXPECT_FALSE(ctx().fs->exists(file("nightly")));
  EXPECT_TRUE(ctx().fs->exists(pipeline_runs_dir(ctx())));
  EXPECT_EQ(call("last_pipeline_run", R"({"pipelineId":"nightly"})").value_or("?"), "null");
}

TEST_F(RunHistory, AnAppendThatCannotCreateTheFolderSaysWhy) {
  // A file where the data folder should be.
  const std::string data = winpath::parent(pipeline_runs_dir(ctx()));
  // Makes only the level above the data folder, so that the data folder's own name is still free
  // for the file written next.
  ASSERT_TRUE(ctx().fs->create_directories(winpath::parent(data)));
  ASSERT_TRUE(ctx().fs->write_file(data, "x"));
  Status appended = append(sample_report("nightly", "r1"));
  ASSERT_FALSE(appended);
  // Only the start is compared, because the rest is the system's own text. The message names the
  // folder that could not be made, not the history file.
  EXPECT_TRUE(appended.error().starts_with("create " + pipeline_runs_dir(ctx()) + ": "))
      << appended.error();
}

TEST_F(RunHistory, ExportWritesTheReportAsReceivedInTheIndentedLayout) {
  const std::string target = root_.root().path("out\\report.json");
  ASSERT_TRUE(ctx().fs->create_directories(winpath::parent(target)));
  // The old content is longer than the report, so a write that did not truncate would leave a tail
  // of x.
  ASSERT_TRUE(ctx().fs->write_file(target, std::string(5000, 'x')));  // replaced whole
  // The report is sent in compact form, so the indentation found in the file has to come from the
  // command and is not just the argument's text copied through.
  const std::string report = wire::dump(wire::parse_json(kSamplePretty).value());
  Result<std::string> answer =
      call("export_pipeline_run_report",
           R"({"targetPath":)" + wire::quote(target) + R"(,"report":)" + report + "}");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "null");
  EXPECT_EQ(root_.root().read("out\\report.json"), kSamplePretty);

  // No folder is made for the target.
  Result<std::string> failed =
      call("export_pipeline_run_report", R"({"targetPath":)" +
                                             wire::quote(root_.root().path("none\\r.json")) +
                                             R"(,"report":)" + report + "}");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Write failed: ")) << failed.error();
}

}  // namespace
}  // namespace corvantix::pipelines
