// The pipeline rows as the dispatcher calls them: argument decoding, the id refusal at
// the command boundary (no file touched), JSON answers and the scheduler's query.
#include "commands/pipeline_commands.h"

#include <gtest/gtest.h>

#include <mutex>

#include "commands/app_state.h"
#include "common/fake_ports.h"
#include "pipelines/fake_scheduler.h"
#include "pipelines/pipeline_store.h"
#include "pipelines/pipeline_wire.h"
#include "runtime/event_sink.h"
#include "runtime/runtime.h"
#include "support/forwarding_file_system.h"
#include "support/temp_root.h"
#include "wire/json.h"

namespace corvantix::commands {
namespace {

// Remembers every path the store asks about, reads, writes or removes.
class TouchRecorder final : public testing::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  // The comma operator records the path first and then returns the real answer. The other
  // overrides keep the same order, so a call that fails is recorded as well.
  bool exists(const std::string& p) const override {
    return note(p), ForwardingFileSystem::exists(p);
  }
  Result<std::vector<platform::DirEntry>> list_dir(const std::string& p) const override {
    note(p);
    return ForwardingFileSystem::list_dir(p);
  }
  Result<std::string> read_file(const std::string& p) const override {
    note(p);
    return ForwardingFileSystem::read_file(p);
  }
  Status write_file(const std::string& p, std::string_view d) const override {
    note(p);
    return ForwardingFileSystem::write_file(p, d);
  }
  Status remove_file(const std::string& p) const override {
    note(p);
    return ForwardingFileSystem::remove_file(p);
  }
  // Returns a copy made under the lock. It covers the five operations overridden here; other file
  // system calls are not recorded.
  std::vector<std::string> touched() const {
    std::lock_guard lock(mutex_);
    return touched_;
  }
  void forget() {
    std::lock_guard lock(mutex_);
    touched_.clear();
  }

 private:
  void note(const std::string& p) const {
    std::lock_guard lock(mutex_);
    touched_.push_back(p);
  }
  // The file system's methods are const, so the lock and the list must be mutable to record from
  // within them.
  mutable std::mutex mutex_;
  mutable std::vector<std::string> touched_;
};

class PipelineCommands : public ::testing::Test {
 protected:
  // The data folder inside the test's own folder, in both builds.
  PipelineCommands() {
    // Replaced before any command runs, so that the store's folder is worked out from the test's
    // own root.
    root_.ctx().folders =
        std::make_unique<testing::FixedFolders>(std::map<platform::KnownFolder, std::string>{
            {platform::KnownFolder::LocalAppData, root_.path("Local")}});
    // The recorder takes over the context's file system and forwards to it. The context has none
    // until the recorder is put in its place two lines below.
    auto fs = std::make_unique<TouchRecorder>(std::move(root_.ctx().fs));
    // The plain pointer has to be taken before the move, which leaves fs empty. It stays valid as
    // long as the context keeps the recorder.
    fs_ = fs.get();
    root_.ctx().fs = std::move(fs);
  }

  // Looks up a command's body by name and runs it on the parsed arguments, without the dispatcher.
  // All calls in a test share the same folder, state and scheduler, so a later call sees what an
  // earlier one stored. args_json must be valid JSON, because a parse failure is reported but does
  // not stop the call; a name with no body answers "no row".
  Result<std::string> call(std::string_view name, const std::string& args_json) {
    PipelineBody body = pipeline_command_body(name);
    if (body == nullptr) return make_error("no row");
    Result<wire::Json> args = wire::parse_json(args_json);
    EXPECT_TRUE(args.ok()) << args_json;
    CommandEnv env{state_, runtime_, events_, root_.ctx()};
    return body(env, wire::Arguments(*args), scheduler_);
  }

  testing::TempRoot root_;
  TouchRecorder* fs_ = nullptr;
  testing::FakeScheduler scheduler_;
  AppState state_;
  runtime::Runtime runtime_{runtime::RuntimeOptions{1, 1}};
  runtime::EventSink events_;
};

// The id and both times are placeholders that creating replaces: the id is made from the name, and
// the creation time is expected to differ from 1970.
const char* kPipelineArg =
    R"({"pipeline":{"id":"ignored","name":"Weekly Deep Clean","steps":[{"moduleId":"system-junk"}],)"
    R"("createdAt":"1970-01-01T00:00:00Z","updatedAt":"1970-01-01T00:00:00Z"}})";

TEST_F(PipelineCommands, EveryRowIsSynchronousAndHasABody) {
  const std::vector<CommandSpec> rows = pipeline_commands();
  // The exact count makes adding or removing a row show up here.
  ASSERT_EQ(rows.size(), 10u);
  for (const CommandSpec& row : rows) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_EQ(row.mode, Mode::synchronous);
    // The row list and the body lookup are joined by name alone, so a row added to one of them and
    // not the other is caught here.
    EXPECT_NE(pipeline_command_body(row.name), nullptr);
  }
}

TEST_F(PipelineCommands, AnIdThatBreaksTheRuleIsRefusedBeforeAnyFileIsTouched) {
  // The arguments are JSON inside raw strings, so "..\\x" reaches the command as ..\x. An empty or
  // blank id has an error of its own; other ids that break the rule get the text naming the
  // allowed characters.
  struct Case {
    const char* command;
    std::string args;
    const char* error;
  } cases[] = {
      {"get_pipeline", R"({"id":"..\\x"})", "id must contain only [A-Za-z0-9_-]"},
      {"get_pipeline", R"({"id":"a.b"})", "id must contain only [A-Za-z0-9_-]"},
      {"get_pipeline", R"({"id":""})", "id is required"},
      {"clone_pipeline", R"({"id":"a b","newName":"c"})", "id must contain only [A-Za-z0-9_-]"},
      {"clone_pipeline", R"({"id":"  "})", "id is required"},
      {"delete_pipeline", R"({"id":"..\\x"})", "id must contain only [A-Za-z0-9_-]"},
      {"delete_pipeline", R"({"id":"C:\\Windows\\x"})", "id must contain only [A-Za-z0-9_-]"},
      {"export_pipeline", R"({"id":"..\\x","targetPath":"C:\\out.json"})",
       "id must contain only [A-Za-z0-9_-]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // Clears what earlier cases recorded, so the check below speaks for this call alone.
    fs_->forget();
    Result<std::string> answer = call(c.command, c.args);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), c.error);
    EXPECT_TRUE(fs_->touched().empty());
  }
  EXPECT_TRUE(scheduler_.calls().empty());
}

TEST_F(PipelineCommands, TheNextRunTimeOfABadIdIsNullWithoutAskingTheScheduler) {
  // Unlike the commands above, this one answers a bad id with JSON null and not with an error.
  EXPECT_EQ(*call("next_pipeline_run_time", R"({"pipelineId":"..\\x"})"), "null");
  EXPECT_EQ(*call("next_pipeline_run_time", R"({"pipelineId":"a\\b"})"), "null");
  // An unknown task also gives null, so only the empty call list shows that the id was refused
  // before the scheduler was asked.
  EXPECT_TRUE(scheduler_.calls().empty());
  // The fake answers by the first argument. The row holds the task name, the next run time and the
  // status; the second column is passed on as a JSON string, in the scheduler's own date format.
  scheduler_.answers["/Query"] = {
      0, "\"\\Corvantix-Pipeline-a\",\"12/17/2026 7:05:00 AM\",\"Ready\"\r\n", ""};
  EXPECT_EQ(*call("next_pipeline_run_time", R"({"pipelineId":"a"})"), R"("12/17/2026 7:05:00 AM")");
  // A non-zero exit code, as for a task that does not exist, becomes null and the error text is
  // not passed on.
  scheduler_.answers["/Query"] = {1, "", "ERROR: The system cannot find the file specified."};
  EXPECT_EQ(*call("next_pipeline_run_time", R"({"pipelineId":"a"})"), "null");
}

TEST_F(PipelineCommands, CreateGetListCloneExportImportDeleteAnswerJson) {
  Result<std::string> created = call("create_pipeline", kPipelineArg);
  ASSERT_TRUE(created.ok()) << created.error();
  Result<wire::Json> json = wire::parse_json(*created);
  ASSERT_TRUE(json.ok());
  EXPECT_EQ(json->at("id"), "weekly-deep-clean");
  // The creation time is set by the command, whatever the caller sent.
  EXPECT_NE(json->at("createdAt"), "1970-01-01T00:00:00Z");

  Result<std::string> got = call("get_pipeline", R"({"id":"weekly-deep-clean"})");
  // Compared as text, so what is read back from the store must give the same JSON, field for
  // field, as the answer to the create.
  EXPECT_EQ(*got, *created);
  // Getting an unknown id answers null, while cloning one, further down, is an error.
  EXPECT_EQ(*call("get_pipeline", R"({"id":"nothing"})"), "null");
  EXPECT_EQ(*call("list_pipelines", "{}"), "[" + *created + "]");

  // With newName null the copy is named after the original with " (copy)" added.
  Result<std::string> copy = call("clone_pipeline", R"({"id":"weekly-deep-clean","newName":null})");
  ASSERT_TRUE(copy.ok()) << copy.error();
  EXPECT_EQ(wire::parse_json(*copy)->at("name"), "Weekly Deep Clean (copy)");
  EXPECT_EQ(call("clone_pipeline", R"({"id":"nothing"})").error(), "Pipeline not found: nothing");

  const std::string target = root_.path("out.json");
  // The arguments are built with dump because the target path contains backslashes, which JSON
  // needs escaped.
  EXPECT_EQ(*call("export_pipeline",
                  wire::dump(wire::Json{{"id", "weekly-deep-clean"}, {"targetPath", target}})),
            "null");
  Result<std::string> imported =
      call("import_pipeline", wire::dump(wire::Json{{"sourcePath", target}}));
  ASSERT_TRUE(imported.ok()) << imported.error();
  // The exported pipeline is still stored under its id, so the import takes the suffix -2 and does
  // not overwrite it.
  EXPECT_EQ(wire::parse_json(*imported)->at("id"), "weekly-deep-clean-2");

  EXPECT_EQ(*call("delete_pipeline", R"({"id":"weekly-deep-clean"})"), "null");
  EXPECT_EQ(*call("get_pipeline", R"({"id":"weekly-deep-clean"})"), "null");
  EXPECT_EQ(*call("slugify_pipeline_name", R"({"name":"Weekly Deep Clean!"})"),
            R"("weekly-deep-clean")");
  // An empty name has no characters to build an id from, so a fixed word is used.
  EXPECT_EQ(*call("slugify_pipeline_name", R"({"name":""})"), R"("pipeline")");
}

TEST_F(PipelineCommands, ARefusedArgumentIsTheInterfacesArgumentErrorAndNothingIsStored) {
  struct Case {
    const char* command;
    const char* args;
    const char* error;
  } cases[] = {
      {"save_pipeline", "{}", "invalid args `pipeline` for command `save_pipeline`: "},
      {"save_pipeline", R"({"pipeline":{"id":"a","name":"A","steps":[]}})",
       "invalid args `pipeline` for command `save_pipeline`: missing field `createdAt`"},
      {"create_pipeline", R"({"pipeline":{"id":"a","name":"A","steps":[],"schedule":"daily"}})",
       "invalid args `pipeline` for command `create_pipeline`: schedule field used the legacy "
       "string format with non-empty content \"daily\"; expected either an empty string or a "
       "structured PipelineSchedule object"},
      {"get_pipeline", R"({"id":5})", "invalid args `id` for command `get_pipeline`: "},
      {"import_pipeline", "{}", "invalid args `sourcePath` for command `import_pipeline`: "},
      {"next_pipeline_run_time", "{}",
       "invalid args `pipelineId` for command `next_pipeline_run_time`: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Result<std::string> answer = call(c.command, c.args);
    ASSERT_FALSE(answer.ok());
    // rfind with position 0 matches only at the start, so this compares a prefix. Cases whose text
    // ends in a colon and a space leave the decoder's detail open; the others spell out the
    // reason.
    EXPECT_EQ(answer.error().rfind(c.error, 0), 0u) << answer.error();
  }
  // Checked once after the loop, so it covers the refused saves, creates and imports together. It
  // reads the store directly and not through a command.
  EXPECT_TRUE(pipelines::list_pipelines(root_.ctx()).empty());
}

}  // namespace
}  // namespace corvantix::commands
