// The command driver as a child process, over the built command table and the real
// ports of the build (on Linux inside the test's stand-in root).
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/driver_harness.h"
#include "common/data_dir.h"
#include "wire/writer.h"

namespace corvantix::testing {
namespace {

TEST(DriverChild, NamesThatAreNoCommandAreNotFound) {
  TempRoot root;
  const std::string names[] = {
      "no_such_command",
      "abcdefghijklmnopqrstuvwx",  // 24 bytes, a length no command has
      "is_elevated ",
      "Is_elevated",
      "open_data_folde",
  };
  std::vector<std::string> requests, expected;
  int id = 0;
  for (const auto& name : names) {
    ++id;
    requests.push_back("{\"id\":" + std::to_string(id) + ",\"cmd\":" + wire::quote(name) +
                       ",\"args\":{}}");
    expected.push_back("{\"id\":" + std::to_string(id) +
                       ",\"err\":" + wire::quote("Command " + name + " not found") + "}");
  }
  ChildRun run = run_driver_child(root, requests);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, expected);
}

TEST(DriverChild, AnswersEveryCallOnceOnALineOfItsOwn) {
  TempRoot root;
  ChildRun run = run_driver_child(root, {R"({"id":1,"cmd":"get_powershell_allowed","args":{}})",
                                         "{oops", R"({"id":2,"cmd":"unknown_one","args":{}})"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(run.out.size(), 3u);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), R"({"id":1,"ok":true})"), 1);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(),
                       R"({"id":2,"err":"Command unknown_one not found"})"),
            1);
  EXPECT_EQ(std::count_if(run.out.begin(), run.out.end(),
                          [](const std::string& l) { return l.rfind("{\"id\":null,", 0) == 0; }),
            1);
}

// A key given twice inside the arguments is the command's to judge: the caller gets
// the command's answer under its own id. Only an envelope that cannot be read (here its
// id twice) is answered without one.
TEST(DriverChild, RepeatedKeysInsideTheArgumentsAreAnsweredUnderTheCallersId) {
  TempRoot root;
  struct Case {
    const char* request;
    const char* reply;
  };
  const Case cases[] = {
      {R"({"id":1,"cmd":"set_powershell_allowed","args":{"allowed":true,"allowed":false}})",
       R"({"id":1,"err":"invalid args `allowed` for command `set_powershell_allowed`: duplicate field `allowed`"})"},
      {R"({"id":2,"cmd":"read_forensic_artifact_page","args":{"request":{"artifactId":"usb-history","artifactId":"pii-scanner"}}})",
       R"({"id":2,"err":"invalid args `request` for command `read_forensic_artifact_page`: duplicate field `artifactId`"})"},
      // A key the command does not know is skipped however often it comes.
      {R"({"id":3,"cmd":"get_powershell_allowed","args":{"zzz":1,"zzz":2}})",
       R"({"id":3,"ok":true})"},
      {R"({"id":4,"cmd":"get_powershell_allowed","id":5,"args":{}})",
       R"({"id":null,"err":"duplicate field `id` at line 1 column 43"})"},
  };
  std::vector<std::string> requests, expected;
  for (const Case& c : cases) {
    requests.emplace_back(c.request);
    expected.emplace_back(c.reply);
  }
  ChildRun run = run_driver_child(root, requests);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::sort(run.out.begin(), run.out.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(run.out, expected);
}

TEST(DriverChild, IsElevatedAnswersFalseWithoutPowerShell) {
#ifdef _WIN32
  GTEST_SKIP() << "on Windows the answer is the real process's elevation";
#else
  TempRoot root;
  ChildRun run = run_driver_child(root, {R"({"id":1,"cmd":"is_elevated","args":{}})"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, std::vector<std::string>{R"({"id":1,"ok":false})"});
#endif
}

TEST(DriverChild, OpenDataFolderCreatesTheFolderAndAnswersItsPath) {
#ifdef _WIN32
  GTEST_SKIP() << "it would show the real data folder in Explorer";
#else
  TempRoot root;
  const std::string folder = data_dir(root.ctx()).value_or("unresolved");
  ChildRun run = run_driver_child(root, {R"({"id":1,"cmd":"open_data_folder"})"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, std::vector<std::string>{"{\"id\":1,\"ok\":" + wire::quote(folder) + "}"});
  EXPECT_TRUE(root.ctx().fs->exists(folder));
#endif
}

}  // namespace
}  // namespace corvantix::testing
