// The four report rows as the dispatcher calls them: their modes, the icon row's memory
// cache behind a trimmed path, argument errors, and what a job that did not finish
// answers (an empty array or null, never an error).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include "apps/apps_fixture.h"
#include "cleanup/cleanup_fixture.h"
#include "commands/app_commands.h"
#include "commands/app_state.h"
#include "commands/command_table.h"
#include "common/fake_ports.h"
#include "runtime/outbound_queue.h"
#include "runtime/runtime.h"
#include "wire/json.h"

namespace corvantix::commands {
namespace {

// Gives the same opaque pixel for any path and counts the calls, which tells an answer from the
// cache apart from a fresh extraction. The counter is mutable because extract is const, and atomic
// because background work may run on another thread.
class CountingExtractor final : public platform::IconExtractor {
 public:
  std::optional<platform::IconBitmap> extract(const std::string&, std::int32_t) const override {
    ++calls;
    return platform::IconBitmap{1, 1, std::string("\x10\x20\x30\xff", 4)};
  }
  mutable std::atomic<int> calls = 0;
};

class AppReportCommands : public ::testing::Test {
 protected:
  // LocalAppData is placed inside the test's own root, so the icon files written to disk land
  // there and a test can delete them.
  AppReportCommands() {
    root_.ctx().folders =
        std::make_unique<testing::FixedFolders>(std::map<platform::KnownFolder, std::string>{
            {platform::KnownFolder::LocalAppData, root_.path("Local")}});
  }
  // Passes the extractor and the memory cache along with the registry ports. Both are members of
  // the fixture, so what one call caches is there for the next call of the same test and gone for
  // the next test.
  Result<std::string> call(std::string_view name, const std::string& args_json) {
    AppBody body = app_command_body(name);
    if (body == nullptr) return make_error("no row");
    Result<wire::Json> args = wire::parse_json(args_json);
    EXPECT_TRUE(args.ok()) << args_json;
    CommandEnv env{state_, runtime_, runtime::EventSink(queue_), root_.ctx()};
    const AppPorts ports{registry_.registry(), locks_, registry_.sources(), &icons_, &cache_};
    return body(env, wire::Arguments(*args), ports);
  }

  testing::TempRoot root_;
  testing::AppsRegistry registry_{root_};
  testing::InProcessLocks locks_;
  CountingExtractor icons_;
  apps::IconMemoryCache cache_;
  AppState state_;
  runtime::Runtime runtime_{runtime::RuntimeOptions{1, 1}};
  std::shared_ptr<runtime::OutboundQueue> queue_ = std::make_shared<runtime::OutboundQueue>();
};

TEST(AppReportRows, AllFourRunInTheBackground) {
  const CommandTable& table = built_command_table();
  for (const char* name : {"app_usage_map", "list_leftovers", "list_unused_apps", "app_icon_for"}) {
    ASSERT_NE(table.find(name), nullptr) << name;
    EXPECT_EQ(table.find(name)->mode, Mode::background) << name;
  }
}

TEST_F(AppReportCommands, ASecondIconCallWithSpacesAnswersFromMemory) {
  const std::string exe = root_.write("App\\app.exe", "MZ");
  Result<std::string> first =
      call("app_icon_for", wire::encode(std::map<std::string, std::string>{{"path", exe}}));
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_THAT(*first, ::testing::StartsWith("\"data:image/png;base64,"));
  // With the disk cache and the program both deleted, only the memory cache is left to answer the
  // second call.
  ASSERT_TRUE(root_.ctx().fs->remove_all(root_.path("Local")).ok());
  ASSERT_TRUE(root_.ctx().fs->remove_file(exe).ok());
  // One space before the path and two after it: the text has to be trimmed before the lookup, or
  // this would be a new entry for a file that no longer exists.
  Result<std::string> again = call(
      "app_icon_for", wire::encode(std::map<std::string, std::string>{{"path", " " + exe + "  "}}));
  // On failure the error text takes the place of the answer, so the message shows why the call
  // failed.
  EXPECT_EQ(again.ok() ? *again : again.error(), *first);
  EXPECT_EQ(icons_.calls.load(), 1);
}

TEST_F(AppReportCommands, ArgumentsAreCheckedBeforeAnyWork) {
  // In order: a required number is missing, a number is below zero, a number is sent as the text
  // "60", and the path is missing. Each has to fail as an argument error, not as an empty answer.
  struct Case {
    const char* command;
    const char* args;
  } cases[] = {
      {"list_unused_apps", "{}"},
      {"list_unused_apps", "{\"thresholdDays\":-1}"},
      {"list_leftovers", "{\"minAgeDays\":\"60\"}"},
      {"app_icon_for", "{}"},
  };
  for (const Case& c : cases) {
    Result<std::string> answer = call(c.command, c.args);
    ASSERT_FALSE(answer.ok()) << c.command << " " << c.args;
    EXPECT_THAT(answer.error(), ::testing::StartsWith("invalid args ")) << answer.error();
  }
}

TEST_F(AppReportCommands, AJobThatDoesNotFinishAnswersEmpty) {
  runtime_.shutdown();  // later work is cancelled at once
  // The arguments have to be valid here, since they are checked before the job starts and would
  // otherwise give an error. A null minAgeDays passes as no value. The path is escaped twice, for
  // C++ and for JSON, and arrives as C:\x.ico.
  struct Case {
    const char* command;
    const char* args;
    const char* answer;
  } cases[] = {
      {"app_usage_map", "{}", "[]"},
      {"list_leftovers", "{\"minAgeDays\":null}", "[]"},
      {"list_unused_apps", "{\"thresholdDays\":30}", "[]"},
      {"app_icon_for", "{\"path\":\"C:\\\\x.ico\"}", "null"},
  };
  // The list rows fall back to an empty array, while the icon row, which answers a single value,
  // falls back to null.
  for (const Case& c : cases) {
    Result<std::string> answer = call(c.command, c.args);
    EXPECT_EQ(answer.ok() ? *answer : answer.error(), c.answer) << c.command;
  }
}

}  // namespace
}  // namespace corvantix::commands
