// The pipeline commands through the command driver on the stand-in data folder: the
// stored file in its indented form, export and import, and the Task Scheduler reached
// as the stand-in's System32\schtasks.exe, which the stand-in root does not hold until
// the test puts a recording one there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "commands/driver_harness.h"
#include "core/text.h"
#include "core/winpath.h"
#include "pipelines/pipeline_store.h"
#include "pipelines/pipeline_wire.h"
#include "platform/linux/standin.h"
#include "support/test_paths.h"
#include "wire/json.h"

namespace corvantix {
namespace {

using wire::Json;

// Runs pipeline commands in driver children that share one temporary root, so what one call stores
// on disk is there for the next. Tests read the stored files straight from the host side and
// compare them with the replies. A fake schtasks.exe, once installed, takes its answers from a
// script file beside it and writes its argument lists to a calls file, which schtasks_calls()
// reads back. Until then, commands that need the scheduler meet a missing program.
class PipelineDispatch : public ::testing::Test {
 protected:
  // The answer of one call in a child of its own: {"ok": value} or {"err": text}.
  Json call(const std::string& name, const Json& args) {
    // The id is always 1, because each child gets a single request; the loop below accepts only a
    // reply with that id.
    const Json request = {{"id", 1}, {"cmd", name}, {"args", args}};
    testing::ChildRun run = testing::run_driver_child(root_, {request.dump()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    for (const std::string& line : run.out) {
      auto message = wire::parse_json(line);
      if (message && message->contains("id") && message->at("id") == 1) return *message;
    }
    // The empty object returned here lets a caller's contains() check fail in the normal way.
    ADD_FAILURE() << name << " gave no reply: " << run.err;
    return Json::object();
  }

  std::string host(const std::string& windows_path) {
    return platform::linux_standin::to_host(root_.host_root(), windows_path);
  }
  // Binary mode keeps line ends as stored, so comparisons are byte for byte. A file that cannot be
  // opened reads as empty text.
  std::string file_text(const std::string& windows_path) {
    std::ifstream in(host(windows_path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The recording schtasks.exe in the stand-in's system folder.
  void install_fake_schtasks(const std::string& script) {
    // The folder comes first, since copy_file does not create missing parents. The script file is
    // written even when it is empty.
    ASSERT_TRUE(root_.ctx().fs->create_directories(kSystem32).ok());
    std::filesystem::copy_file(::corvantix::testing::test_bin_dir() + "/fake_schtasks",
                               host(kSystem32 + "\\schtasks.exe"),
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(root_.ctx().fs->write_file(kSystem32 + "\\schtasks-script.txt", script).ok());
  }
  // Turns the calls file into argument vectors: one line per start, arguments parted by tabs. The
  // empty piece after the last line end is skipped. Without a calls file the result is an empty
  // list.
  std::vector<std::vector<std::string>> schtasks_calls() {
    std::vector<std::vector<std::string>> calls;
    for (const std::string& line :
         split_collect(file_text(kSystem32 + "\\schtasks-calls.txt"), '\n')) {
      if (!line.empty()) calls.push_back(split_collect(line, '\t'));
    }
    return calls;
  }

  const std::string kSystem32 = "C:\\Windows\\System32";
  testing::TempRoot root_;
};

// The empty id leaves the choice to create_pipeline, which derives "weekly-deep-clean" from the
// name.
const Json kWeekly = {{"id", ""},
                      {"name", "Weekly Deep Clean"},
                      {"steps", {{{"moduleId", "system-junk"}, {"clean", "safe"}}}},
                      {"createdAt", "1970-01-01T00:00:00Z"},
                      {"updatedAt", "1970-01-01T00:00:00Z"}};

TEST_F(PipelineDispatch, StoresListsExportsImportsAndDeletesThroughTheDriver) {
  const Json created = call("create_pipeline", {{"pipeline", kWeekly}});
  ASSERT_TRUE(created.contains("ok")) << created.dump();
  const std::string dir = pipelines::pipelines_dir(root_.ctx());
  const std::string file = winpath::join(dir, "weekly-deep-clean.json");
  // The reply is decoded and written again by the store's own writer, so the file on disk must
  // hold just what the driver answered, in the indented form.
  Result<pipelines::Pipeline> stored = pipelines::decode_pipeline_arg(created.at("ok"));
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(file_text(file), pipelines::write_pipeline_pretty(*stored));
  // The first 33 characters are the brace and line end (2), the indented id line with its line end
  // (29) and the next indent (2). This pins the two-space indent and id as the first key without
  // relying on the writer under test.
  EXPECT_EQ(file_text(file).substr(0, 33), "{\n  \"id\": \"weekly-deep-clean\",\n  ");

  const Json listed = call("list_pipelines", Json::object());
  ASSERT_EQ(listed.at("ok").size(), 1u);
  EXPECT_EQ(listed.at("ok").at(0), created.at("ok"));

  // A Windows path in the temporary root; export must leave a byte-for-byte copy of the stored
  // file there.
  const std::string target = root_.path("exported.json");
  EXPECT_EQ(call("export_pipeline", {{"id", "weekly-deep-clean"}, {"targetPath", target}}),
            (Json{{"id", 1}, {"ok", nullptr}}));
  EXPECT_EQ(file_text(target), file_text(file));
  const Json imported = call("import_pipeline", {{"sourcePath", target}});
  // The original is still stored, so the imported copy gets the suffix "-2" and does not overwrite
  // it.
  EXPECT_EQ(imported.at("ok").at("id"), "weekly-deep-clean-2");

  // Dots and a backslash could lead out of the pipelines folder; the id is refused by its
  // characters.
  const Json refused = call("get_pipeline", {{"id", "..\\x"}});
  EXPECT_EQ(refused.at("err"), "id must contain only [A-Za-z0-9_-]");

  // Installed just before the delete, so the calls file can hold only what the delete starts.
  install_fake_schtasks("");
  EXPECT_EQ(call("delete_pipeline", {{"id", "weekly-deep-clean"}}).at("ok"), nullptr);
  EXPECT_FALSE(std::filesystem::exists(host(file)));
  // The scheduled task is removed along with the file, even though this pipeline never had a
  // schedule.
  EXPECT_EQ(schtasks_calls(),
            (std::vector<std::vector<std::string>>{
                {"/Delete", "/F", "/TN", "Corvantix-Pipeline-weekly-deep-clean"}}));
}

TEST_F(PipelineDispatch, SchedulingFailsHonestlyWithoutSchtasksAndRecordsTheVectorsWithIt) {
  Json daily = kWeekly;
  daily["id"] = "weekly-deep-clean";
  daily["schedule"] = {{"kind", "daily"}, {"hour", 7}, {"minute", 5}};
  const Json without = call("save_pipeline", {{"pipeline", daily}});
  ASSERT_TRUE(without.contains("err")) << without.dump();
  // The save has two steps, and a failure of the second does not undo the first: the reply is an
  // error, yet the pipeline loads from disk below.
  EXPECT_EQ(without.at("err"),
            "Pipeline saved but scheduling failed: spawn schtasks.exe: No such file or directory "
            "(os error 2). Open Task Scheduler to verify, or retry the save.");
  ASSERT_TRUE(pipelines::load_pipeline(root_.ctx(), "weekly-deep-clean").has_value());
  // Without the scheduler the next run time is unknown, which is answered as null and not as an
  // error.
  EXPECT_EQ(call("next_pipeline_run_time", {{"pipelineId", "weekly-deep-clean"}}).at("ok"),
            nullptr);

  // The text after the tab is the time the fake reports for the task; the last check expects it
  // back unchanged.
  install_fake_schtasks("next\t12/17/2026 7:05:00 AM\n");
  const Json with = call("save_pipeline", {{"pipeline", daily}});
  ASSERT_TRUE(with.contains("ok")) << with.dump();
  // Read before the next command, which may start schtasks again and add to the file.
  const auto calls = schtasks_calls();
  ASSERT_EQ(calls.size(), 2u);
  // The old task is deleted before the new one is created.
  EXPECT_EQ(calls[0], (std::vector<std::string>{"/Delete", "/F", "/TN",
                                                "Corvantix-Pipeline-weekly-deep-clean"}));
  ASSERT_EQ(calls[1].size(), 10u);
  const std::string exe = testing::build_root_program("corvantix-dispatch");
  // The program path stands in quotes of its own inside the single /TR argument, so a path with
  // blanks still splits rightly when the task runs. Hour 7 and minute 5 are padded to "07:05".
  EXPECT_EQ(calls[1], (std::vector<std::string>{"/Create", "/F", "/TN",
                                                "Corvantix-Pipeline-weekly-deep-clean", "/TR",
                                                "\"" + exe + "\" --run-pipeline weekly-deep-clean",
                                                "/SC", "DAILY", "/ST", "07:05"}));
  EXPECT_EQ(call("next_pipeline_run_time", {{"pipelineId", "weekly-deep-clean"}}).at("ok"),
            "12/17/2026 7:05:00 AM");
}

}  // namespace
}  // namespace corvantix
