// Which start mode the first argument chooses, and what the headless mode says and
// refuses.
#include "app/start_mode.h"

#include <gtest/gtest.h>

#include "app/headless_mode.h"
#include "runtime/outbound_queue.h"

namespace corvantix::app {
namespace {

// The switch must match exactly: another case, a single dash, a trailing space or "=daily" in the
// same argument all lead to the window. An empty value still counts as a value, so
// "--run-pipeline" with "" is headless, while the switch alone is missing_value.
TEST(ChooseStartMode, LooksAtTheFirstArgumentAndItsValueOnly) {
  struct Case {
    std::vector<std::string> args;  // after the program
    StartMode mode;
    std::string value;
    std::string message;
    // Rows that leave this out expect no digest. Of the rows here, one gives a second value after
    // "--elevated-worker", and "abc123" is taken while "more" is ignored.
    std::optional<std::string> digest = std::nullopt;
  } cases[] = {
      {{}, StartMode::window, "", ""},
      {{"--run-pipeline", "daily"}, StartMode::headless, "daily", ""},
      {{"--run-pipeline", "daily", "--elevated-worker"}, StartMode::headless, "daily", ""},
      {{"--run-pipeline", ""}, StartMode::headless, "", ""},
      {{"--elevated-worker", "C:\\t\\task.json", "abc123", "more"},
       StartMode::elevated_worker,
       "C:\\t\\task.json",
       "",
       "abc123"},
      {{"--elevated-worker", "C:\\t\\task.json"},
       StartMode::elevated_worker,
       "C:\\t\\task.json",
       ""},
      {{"--run-pipeline"}, StartMode::missing_value, "", "--run-pipeline requires a pipeline id"},
      {{"--elevated-worker"},
       StartMode::missing_value,
       "",
       "--elevated-worker requires a task file path"},
      {{"--RUN-PIPELINE", "daily"}, StartMode::window, "", ""},
      {{"--run-pipeline=daily"}, StartMode::window, "", ""},
      {{"--run-pipeline ", "daily"}, StartMode::window, "", ""},
      {{"-run-pipeline", "daily"}, StartMode::window, "", ""},
      {{"--Elevated-Worker", "x"}, StartMode::window, "", ""},
      {{"daily", "--run-pipeline", "x"}, StartMode::window, "", ""},
  };
  for (const auto& c : cases) {
    // The program's own name takes the first place, so the switch is looked for at index 1 and its
    // value at index 2.
    std::vector<std::string> args{"corvantix.exe"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(::testing::PrintToString(args));
    StartChoice choice = choose_start_mode(args);
    EXPECT_EQ(choice.mode, c.mode);
    EXPECT_EQ(choice.value, c.value);
    EXPECT_EQ(choice.message, c.message);
    EXPECT_EQ(choice.digest, c.digest);
  }
}

TEST(HeadlessStartLine, CarriesTheLocalTimeWithoutFractionAndTheId) {
  platform::LocalTime t;
  t.year = 2024;
  t.month = 3;
  t.day = 5;
  t.hour = 7;
  t.minute = 8;
  t.second = 9;
  // Rounding would turn second 9 into 10. The expected "07:08:09" shows that the fraction is cut
  // off.
  t.nanosecond = 987'654'321;
  EXPECT_EQ(headless_start_line(t, "daily-clean"),
            "[headless] 2024-03-05 07:08:09 starting run for pipeline 'daily-clean'");
  EXPECT_EQ(headless_start_line(t, ""),
            "[headless] 2024-03-05 07:08:09 starting run for pipeline ''");
}

TEST(RefuseCommand, EveryCallIsRejectedAsAnUnknownCommand) {
  auto queue = std::make_shared<runtime::OutboundQueue>();
  for (const char* name : {"list_modules", "is_elevated", "run_pipeline"}) {
    commands::CommandInvocation invocation;
    invocation.name = name;
    // The reply ends up in the queue, where the test can read it without a window.
    invocation.reply = runtime::ReplyHandle(queue, 1);
    commands::deliver_invocation(refuse_command, std::move(invocation));
    // try_pop does not wait, so the refusal has to be queued by the time deliver_invocation
    // returns.
    std::optional<runtime::Message> m = queue->try_pop();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kind, runtime::MessageKind::reply_err);
    EXPECT_EQ(m->payload, "Command " + std::string(name) + " not found");
  }
}

}  // namespace
}  // namespace corvantix::app
