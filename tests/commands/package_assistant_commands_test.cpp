// The package and assistant rows: arguments decoded before any body runs, errors of the
// upgrade passed on unchanged, cancels of unknown ids answering false, and a listing
// whose PowerShell listers crash answering an empty list.
#include <gtest/gtest.h>

#include <stdexcept>

#include "commands/app_state.h"
#include "commands/command_table.h"
#include "platform/powershell.h"
#include "runtime/outbound_queue.h"
#include "runtime/runtime.h"
#include "support/temp_root.h"
#include "wire/json.h"

namespace corvantix::commands {
namespace {

// Calls the package and assistant rows from the built command table with JSON arguments and checks
// their answers as text. The fixture gives each test its own root, state, runtime and outbound
// queue, so a task or stream id named in a cancel is unknown unless the test started it.
// PowerShell is left alone except in the last test, which swaps in the version that throws before
// it asks for the listing.
class ThrowingPowerShell final : public platform::PowerShell {
 public:
  Result<platform::ProcessOutput> run(const platform::PowerShellRequest&) const override {
    throw std::runtime_error("shell on fire");
  }
};

class PackageAssistantRows : public ::testing::Test {
 protected:
  // Runs the body directly instead of going through a dispatcher, so decoding errors and the
  // body's own errors both arrive as the returned error. The argument text has to be valid JSON;
  // the cases vary its shape, not its syntax.
  Result<std::string> call(std::string_view name, const std::string& args) {
    const CommandSpec* row = built_command_table().find(name);
    if (row == nullptr) return make_error("no row");
    EXPECT_EQ(row->mode, Mode::background);
    CommandEnv env{state_, runtime_, runtime::EventSink(queue_), root_.ctx()};
    const wire::Json value = wire::Json::parse(args);
    return row->body(env, wire::Arguments(value));
  }

  testing::TempRoot root_;
  AppState state_;
  runtime::Runtime runtime_{runtime::RuntimeOptions{1, 1}};
  std::shared_ptr<runtime::OutboundQueue> queue_ = std::make_shared<runtime::OutboundQueue>();
};

TEST_F(PackageAssistantRows, DecodeArgumentsBeforeAnyBodyRuns) {
  // error_start is compared as a prefix. Decoding errors stop at the colon, leaving the decoder's
  // detail open, while the last two rows spell out the refusal.
  struct Case {
    std::string_view command;
    const char* args;
    const char* error_start;
  } cases[] = {
      {"winget_upgrade", R"({"source":"npm"})", "invalid args `id` for command `winget_upgrade`: "},
      {"winget_upgrade", R"({"source":1,"id":"x"})",
       "invalid args `source` for command `winget_upgrade`: "},
      {"cancel_upgrade", R"({})", "invalid args `taskId` for command `cancel_upgrade`: "},
      {"ollama_generate", R"({"model":"m","prompt":"p","system":5})",
       "invalid args `system` for command `ollama_generate`: "},
      {"ollama_generate_stream", R"({"model":"m","prompt":"p"})",
       "invalid args `streamId` for command `ollama_generate_stream`: "},
      {"cancel_ollama_stream", R"({"streamId":null})",
       "invalid args `streamId` for command `cancel_ollama_stream`: "},
      // The body's own refusals reach the page unchanged.
      {"winget_upgrade", R"({"source":"Choco","id":"git"})", "unknown source: Choco"},
      {"winget_upgrade", R"({"source":"scoop","id":"git;calc"})",
       "rejected unsafe package id: git;calc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    Result<std::string> answer = call(c.command, c.args);
    // The answer is dereferenced only when the assertion fails, which is exactly when it holds a
    // value.
    ASSERT_FALSE(answer.ok()) << *answer;
    EXPECT_TRUE(answer.error().starts_with(c.error_start)) << answer.error();
  }
}

// An id that matches nothing is an ordinary outcome, a successful "false" and not an error.
TEST_F(PackageAssistantRows, CancelsOfUnknownIdsAnswerFalse) {
  for (auto [command, args] : {std::pair{"cancel_upgrade", R"({"taskId":"npm::nothing"})"},
                               std::pair{"cancel_ollama_stream", R"({"streamId":"none"})"}}) {
    Result<std::string> answer = call(command, args);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, "false") << command;
  }
}

TEST_F(PackageAssistantRows, ListersThatCrashAddNothing) {
  root_.ctx().powershell = std::make_unique<ThrowingPowerShell>();
  // An installed winget could add packages of this machine to the list, so the empty answer can be
  // expected only where it is not found.
  if (root_.ctx().processes->find_in_path("winget.exe")) GTEST_SKIP() << "winget is installed here";
  Result<std::string> list = call("winget_list_upgradable", "{}");
  ASSERT_TRUE(list.ok()) << list.error();
  // The crash is absorbed: the call succeeds and the list is empty.
  EXPECT_EQ(*list, "[]");
}

}  // namespace
}  // namespace corvantix::commands
