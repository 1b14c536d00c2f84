// consume_notification_inbox and show_os_toast through their bodies, and the toast's
// failure line.
#include "commands/inbox_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "inbox/inbox_fakes.h"
#include "inbox/notification_inbox.h"
#include "inbox/show_toast.h"
#include "wire/json.h"
#include "wire/reader.h"

namespace corvantix::commands {
namespace {

using testing::FakeLocks;
using testing::FakeToasts;
using testing::ShownToast;

// Calls the two command bodies directly, with fake locks and toasts in place of the system, and
// compares each answer as one string. `json` parses the literal arguments and `outcome` folds
// success and failure into one text, so a single table can hold both. In the consume test one push
// and three consumes share the file under a temporary root; the toast tests look at what
// FakeToasts recorded or at what reached standard error.
wire::Json json(const char* text) {
  auto parsed = wire::parse_json(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? *parsed : wire::Json();
}

std::string outcome(const Result<std::string>& r) { return r.ok() ? *r : "ERR " + r.error(); }

TEST(InboxCommands, RowsAreSynchronousUnderTheirNames) {
  std::vector<std::string> names;
  for (const CommandSpec& row : inbox_commands()) {
    names.emplace_back(row.name);
    EXPECT_EQ(row.mode, Mode::synchronous) << row.name;
    EXPECT_NE(row.body, nullptr) << row.name;
  }
  // The order is compared too, so a row added or moved in the command table has to be mirrored
  // here.
  EXPECT_EQ(names, (std::vector<std::string>{"consume_notification_inbox", "show_os_toast"}));
}

TEST(InboxCommands, ConsumeAnswersTheEntriesCompactlyThenAnEmptyArray) {
  testing::InboxRoot root;
  FakeLocks locks;
  EXPECT_EQ(outcome(consume_notification_inbox_body(root.ctx(), locks)), "[]");
  ASSERT_TRUE(inbox::push_notification_inbox(
      root.ctx(), locks,
      inbox::make_notification_entry(root.ctx(), inbox::NotificationKind::pipeline_run_failed, "p",
                                     "P", std::nullopt, "Failed", "Pipeline could not start: x")));
  // The answer is one compact line although the file itself is indented, and the absent run id
  // appears as null instead of being dropped.
  EXPECT_EQ(
      outcome(consume_notification_inbox_body(root.ctx(), locks)),
      R"([{"kind":"pipeline-run-failed","timestamp":"2024-03-05T07:08:09Z","pipelineId":"p",)"
      R"("pipelineName":"P","runId":null,"title":"Failed","body":"Pipeline could not start: x"}])");
  EXPECT_EQ(outcome(consume_notification_inbox_body(root.ctx(), locks)), "[]");
}

TEST(InboxCommands, ShowOsToastShowsTitleAndBodyUnderTheIdentifier) {
  struct Case {
    const char* args;
    std::string answer;
    std::vector<ShownToast> shown;
  };
  const std::string prefix = "ERR invalid args `body` for command `show_os_toast`: ";
  // An empty body is replaced by the title, so the second case shows "Scan done" twice. A missing
  // body and a null body give different errors, and with either one no toast may be attempted.
  const Case cases[] = {
      {R"({"title":"Scan done","body":"3 items"})",
       "null",
       {{"com.corvantix.app", "Scan done", "3 items"}}},
      {R"({"title":"Scan done","body":""})",
       "null",
       {{"com.corvantix.app", "Scan done", "Scan done"}}},
      {R"({"title":"Scan done"})", prefix + "command show_os_toast missing required key body", {}},
      {R"({"title":"Scan done","body":null})",
       prefix + "invalid type: null, expected a string",
       {}},
  };
  for (const Case& c : cases) {
    FakeToasts toasts;
    const wire::Json args = json(c.args);
    EXPECT_EQ(outcome(show_os_toast_body(wire::Arguments(args), toasts)), c.answer) << c.args;
    EXPECT_EQ(toasts.shown(), c.shown) << c.args;
  }
}

TEST(InboxCommands, AToastThatFailsStillAnswersNullAndSaysSoOnStandardError) {
  FakeToasts toasts("no notifier");
  const wire::Json args = json(R"({"title":"It's done","body":"x"})");
  ::testing::internal::CaptureStderr();
  const std::string answer = outcome(show_os_toast_body(wire::Arguments(args), toasts));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, "null");
  // The title goes in as it is: its apostrophe is not escaped inside the surrounding quotes.
  EXPECT_EQ(err, "[toast] show failed: no notifier (title='It's done')\n");
}

TEST(InboxCommands, TheHeadlessRunKeepsTheToastFailureInstead) {
  FakeToasts toasts("no notifier");
  ::testing::internal::CaptureStderr();
  // Here the failure comes back as the Status and nothing is printed, so reporting it is left to
  // the caller.
  Status shown = inbox::try_show_toast(toasts, "t", "b");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), "no notifier");
}

}  // namespace
}  // namespace corvantix::commands
