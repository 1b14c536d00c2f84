// The shell's own commands: which names the page may call, what each asks of the
// window, and what the page gets back.
#include "desktop/framework_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "inbox/inbox_fakes.h"
#include "runtime/outbound_queue.h"
#include "wire/json.h"

namespace corvantix::desktop {
namespace {

using wire::Json;

// Records what the commands ask of it; dialogs keep their reply for the test to answer.
class FakeShell final : public WindowShell {
 public:
  void minimize() override { calls.push_back("minimize"); }
  void toggle_maximize() override {
    calls.push_back("toggle_maximize");
    // The state really flips, so that a later is_maximized query sees the effect of the toggle.
    maximized = !maximized;
  }
  void close() override { calls.push_back("close"); }
  void start_dragging() override { calls.push_back("start_dragging"); }
  // Not recorded in calls, unlike the operations, since a query asks nothing of the window.
  bool is_maximized() override { return maximized; }
  void set_decorations(bool on) override {
    calls.push_back(on ? "decorations on" : "decorations off");
  }
  void open_dialog(const OpenDialogOptions& options, runtime::ReplyHandle reply) override {
    calls.push_back("open");
    opened = options;
    // Keeping the handle leaves the call unanswered after the handler returns, as with a real
    // dialog still on screen. The test resolves it later; the next dialog replaces it.
    pending = std::move(reply);
  }
  void save_dialog(const SaveDialogOptions& options, runtime::ReplyHandle reply) override {
    calls.push_back("save");
    saved = options;
    pending = std::move(reply);
  }
  void message_dialog(const MessageDialogOptions& options, runtime::ReplyHandle reply) override {
    calls.push_back("message");
    message = options;
    pending = std::move(reply);
  }
  void page_drawn() override { calls.push_back("drawn"); }
  Status open_url(const std::string& url) override {
    // The address is part of the record, so a test can check both that the opener was reached and
    // with which text. It is recorded before the failure below, so a failing open counts as a call
    // too.
    calls.push_back("open_url " + url);
    if (opener_error) return make_error(*opener_error);
    return Status::success();
  }

  std::vector<std::string> calls;
  bool maximized = false;
  // When set, open_url fails with this text; otherwise it succeeds.
  std::optional<std::string> opener_error;
  OpenDialogOptions opened;
  SaveDialogOptions saved;
  MessageDialogOptions message;
  runtime::ReplyHandle pending;
};

// What one call produced: whether the handler claimed the name, and the first message it had
// queued by the time it returned. The two are separate because a dialog is taken long before it is
// answered.
struct Answer {
  bool taken = false;
  std::optional<runtime::Message> reply;  // none while the command has not answered
};

class FrameworkCommands : public ::testing::Test {
 protected:
  // Runs one command through the handler the way the page's message would, always with reply id 1.
  // Arguments that are not valid JSON fail the test here, so a case about bad arguments must still
  // be well-formed JSON.
  Answer call(const std::string& name, const std::string& args_json = "{}") {
    Answer answer;
    {
      commands::CommandInvocation invocation;
      invocation.name = name;
      Result<Json> args = wire::parse_json(args_json);
      EXPECT_TRUE(args) << args_json;
      if (args) invocation.args = wire::RawValue(*args);
      invocation.reply = runtime::ReplyHandle(queue, 1);
      answer.taken = handler(invocation);
      // Popped while the invocation is still alive. Once the scope ends, an unresolved reply
      // handle queues its own error, which would otherwise be mistaken for the handler's answer.
      answer.reply = queue->try_pop();
    }
    // A call the handler did not take answers "reply dropped" as it goes.
    while (queue->try_pop()) {
    }
    return answer;
  }

  // The JSON the page receives for a successful call.
  static Json ok(const Answer& answer) {
    // EXPECT and an early return, because the ASSERT macros cannot be used in a function that
    // returns a value. The null returned here equals a successful null answer, but the failure is
    // already recorded.
    EXPECT_TRUE(answer.reply.has_value());
    if (!answer.reply) return Json();
    EXPECT_EQ(answer.reply->kind, runtime::MessageKind::reply_ok) << answer.reply->payload;
    return Json::parse(answer.reply->payload);
  }

  // The counterpart of ok for failed calls. An error payload is compared as plain text, not parsed
  // as JSON.
  static std::string err(const Answer& answer) {
    EXPECT_TRUE(answer.reply.has_value());
    if (!answer.reply) return "";
    EXPECT_EQ(answer.reply->kind, runtime::MessageKind::reply_err) << answer.reply->payload;
    return answer.reply->payload;
  }

  std::shared_ptr<runtime::OutboundQueue> queue = std::make_shared<runtime::OutboundQueue>();
  FakeShell shell;
  std::shared_ptr<testing::FakeToasts> toasts = std::make_shared<testing::FakeToasts>();
  // Must stay below shell and toasts: members are built in declaration order, and the handler is
  // made from both. It is also destroyed before them.
  commands::CommandHandler handler = framework_handler(shell, toasts);
};

TEST(FrameworkPermissions, GrantsExactlyTheShellsCommands) {
  // Goes through the shell's own list, so a command added there is checked here without editing
  // the test, and a name that is listed but not granted fails.
  for (std::string_view name : framework_command_names()) {
    EXPECT_TRUE(check_framework_permission(name)) << name;
  }
  // Asked for by nothing the page does, or outside the window's grants altogether.
  const std::vector<std::string> refused = {
      "window:maximize",
      "window:unmaximize",
      "window:set_effects",
      "window:set_theme",
      "window:set_size",
      "window:show",
      "window:hide",
      "window:create",
      "opener:open_path",
      "fs:read_file",
      "shell:execute",
      "Window:minimize",
      "window:minimize ",
      "window:",
      ":",
      "dialog:ask",
      "window|minimize:x",
      "event:emit_to_all",
      "opener:reveal_anything",
  };
  // Several of the names differ from a granted one only by case, a trailing space or the
  // separator, so the match has to be exact. The error must repeat the name unchanged, including
  // that trailing space.
  for (const std::string& name : refused) {
    Status permitted = check_framework_permission(name);
    ASSERT_FALSE(permitted) << name;
    EXPECT_EQ(permitted.error(), "Command " + name + " not allowed by ACL");
  }
}

// A refused name still counts as taken. If the handler returned false instead, the call would be
// offered to the application.
TEST_F(FrameworkCommands, AnyRefusedNameIsAnsweredWithTheAclTextAndTouchesNothing) {
  for (const std::string name : {"window:maximize", "window:set_effects", "fs:write_file"}) {
    Answer answer = call(name);
    EXPECT_TRUE(answer.taken) << name;
    EXPECT_EQ(err(answer), "Command " + name + " not allowed by ACL");
  }
  EXPECT_TRUE(shell.calls.empty());
}

// Not taken also means not answered: a reply sent here would compete with the one from the
// application. "window_minimize" shows that the colon decides, not the word in front of it.
TEST_F(FrameworkCommands, NamesWithoutAColonAreLeftForTheApplication) {
  for (const std::string name : {"list_modules", "run_scan", "window_minimize"}) {
    Answer answer = call(name);
    EXPECT_FALSE(answer.taken) << name;
    EXPECT_FALSE(answer.reply.has_value()) << name;
  }
}

// Each row must cause exactly one call on the window and a null result. Two names lead to the same
// toggle.
TEST_F(FrameworkCommands, WindowOperationsReachTheWindowAndAnswerNull) {
  struct Case {
    const char* name;
    const char* args;
    const char* call;
  };
  const std::vector<Case> cases = {
      {"window:minimize", "{}", "minimize"},
      {"window:toggle_maximize", "{}", "toggle_maximize"},
      {"window:internal_toggle_maximize", "{}", "toggle_maximize"},
      {"window:start_dragging", "{}", "start_dragging"},
      {"window:close", "{}", "close"},
      {"window:set_decorations", R"({"decorations":false})", "decorations off"},
      {"window:set_decorations", R"({"decorations":true})", "decorations on"},
      {"window:drawn", "{}", "drawn"},
  };
  for (const Case& c : cases) {
    // The rows share one shell, so the record is emptied before each; otherwise the second row
    // would also see the first one's call.
    shell.calls.clear();
    Answer answer = call(c.name, c.args);
    EXPECT_EQ(ok(answer), Json()) << c.name;
    EXPECT_EQ(shell.calls, std::vector<std::string>{c.call}) << c.name;
  }
}

TEST_F(FrameworkCommands, IsMaximizedFollowsTheWindow) {
  EXPECT_EQ(ok(call("window:is_maximized")), Json(false));
  (void)call("window:toggle_maximize");
  EXPECT_EQ(ok(call("window:is_maximized")), Json(true));
}

// Covers missing fields, wrong types, a filter without its extensions and an unknown message kind.
// The cases share one shell, and its record is checked once at the end.
TEST_F(FrameworkCommands, ArgumentsThatDoNotDecodeAreRefusedBeforeTheWindowIsAsked) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"window:set_decorations", "{}"},
      {"window:set_decorations", R"({"decorations":"no"})"},
      {"opener:open_url", "{}"},
      {"opener:open_url", R"({"url":7})"},
      {"dialog:open", R"({"options":{"multiple":"yes"}})"},
      {"dialog:save", R"({"options":{"filters":[{"name":"CSV"}]}})"},
      {"dialog:message", R"({"title":"t"})"},
      {"dialog:message", R"({"message":"m","kind":"fatal"})"},
      {"event:listen", "{}"},
  };
  for (const auto& [name, args] : cases) {
    const std::string text = err(call(name, args));
    // Only the part naming the command is matched, since the rest of the text depends on which
    // argument failed and why.
    EXPECT_NE(text.find("for command `" + name + "`"), std::string::npos) << name << " " << text;
  }
  EXPECT_TRUE(shell.calls.empty());
}

TEST_F(FrameworkCommands, OpenUrlOpensOnlyAddressesInTheOpenersScope) {
  EXPECT_EQ(ok(call("opener:open_url", R"({"url":"https://example.com/help"})")), Json());
  EXPECT_EQ(ok(call("opener:open_url", R"({"url":"mailto:support@example.com"})")), Json());
  for (const std::string url : {"file:///etc/passwd", "file:///C:/Windows/System32/cmd.exe",
                                "javascript:alert(1)", "C:\\Windows\\notepad.exe"}) {
    // The arguments are built with dump so that the backslashes in the Windows path are escaped;
    // pasted into a JSON literal as they are, they would not parse.
    EXPECT_EQ(err(call("opener:open_url", Json{{"url", url}}.dump())),
              "url not allowed by the opener's scope: " + url);
  }
  // Exactly the two permitted addresses, in order: the four refused ones never got as far as the
  // window.
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"open_url https://example.com/help",
                                                   "open_url mailto:support@example.com"}));
}

// The address is within the scope, so the error can only come from the opener itself, and its text
// must arrive unchanged.
TEST_F(FrameworkCommands, AnOpenerFailureReachesThePage) {
  shell.opener_error = "no handler for https";
  EXPECT_EQ(err(call("opener:open_url", R"({"url":"https://example.com"})")),
            "no handler for https");
}

TEST_F(FrameworkCommands, DialogsAnswerWhenTheUserIsDone) {
  Answer answer = call("dialog:open", R"({"options":{"title":"Pick a folder","directory":true,
      "defaultPath":"C:\\Users\\me"}})");
  EXPECT_TRUE(answer.taken);
  EXPECT_FALSE(answer.reply.has_value());  // still open
  EXPECT_EQ(shell.opened.title, "Pick a folder");
  EXPECT_TRUE(shell.opened.directory);
  EXPECT_FALSE(shell.opened.multiple);
  EXPECT_EQ(shell.opened.default_path, "C:\\Users\\me");
  // The payload is JSON text, so the path carries its own quotes and doubled backslashes. Parsed
  // below, it becomes a string with single ones.
  shell.pending.resolve(R"("C:\\Users\\me\\Downloads")");
  std::optional<runtime::Message> reply = queue->try_pop();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->id, 1u);
  EXPECT_EQ(Json::parse(reply->payload), "C:\\Users\\me\\Downloads");

  (void)call("dialog:save", R"({"options":{"defaultPath":"report.csv",
      "filters":[{"name":"CSV","extensions":["csv"]}]}})");
  EXPECT_EQ(shell.saved.default_path, "report.csv");
  ASSERT_EQ(shell.saved.filters.size(), 1u);
  EXPECT_EQ(shell.saved.filters[0].name, "CSV");
  EXPECT_EQ(shell.saved.filters[0].extensions, std::vector<std::string>{"csv"});
  // A title the page left out stays absent instead of becoming an empty string.
  EXPECT_FALSE(shell.saved.title.has_value());

  (void)call("dialog:message", R"({"message":"Done.","kind":"warning"})");
  EXPECT_EQ(shell.message.message, "Done.");
  EXPECT_EQ(shell.message.kind, MessageLevel::warning);
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"open", "save", "message"}));
}

// The options object itself is present but empty, so each field has to fall back on its own.
TEST_F(FrameworkCommands, OptionsLeftOutTakeTheirDefaults) {
  (void)call("dialog:open", R"({"options":{}})");
  EXPECT_FALSE(shell.opened.title.has_value());
  EXPECT_TRUE(shell.opened.filters.empty());
  EXPECT_FALSE(shell.opened.directory);
  EXPECT_FALSE(shell.opened.multiple);
  (void)call("dialog:message", R"({"message":"Hi"})");
  EXPECT_EQ(shell.message.kind, MessageLevel::info);
}

// Both are answered with null and ask nothing of the window. Without an event name, listen is
// refused, as the argument cases above show.
TEST_F(FrameworkCommands, ListeningIsAcknowledged) {
  EXPECT_EQ(ok(call("event:listen", R"({"event":"scan://progress"})")), Json());
  EXPECT_EQ(ok(call("event:unlisten", R"({"event":"scan://progress"})")), Json());
  EXPECT_TRUE(shell.calls.empty());
}

// The notification plugin: permission is there without asking, and a notification is
// one toast of the toast port under the application's identifier.
TEST_F(FrameworkCommands, NotificationsAreToastsUnderTheApplicationsIdentifier) {
  EXPECT_EQ(ok(call("notification:is_permission_granted")), Json(true));
  EXPECT_EQ(ok(call("notification:request_permission")), Json("granted"));
  EXPECT_EQ(ok(call("notification:notify",
                    R"({"options":{"title":"Scan done","body":"3 items","icon":"x.png"}})")),
            Json());
  EXPECT_EQ(ok(call("notification:notify", R"({"options":{"title":"Only a title"}})")), Json());
  // Only the start is compared, leaving the decoder free to add detail after the missing field's
  // name.
  EXPECT_THAT(err(call("notification:notify", R"({"options":{"body":"no title"}})")),
              ::testing::StartsWith("invalid args `options` for command `notification:notify`: "
                                    "missing field `title`"));
  // Two toasts for three notify calls: the one without a title was refused before reaching the
  // port. A missing body is shown as an empty string.
  EXPECT_EQ(toasts->shown(),
            (std::vector<testing::ShownToast>{{"com.corvantix.app", "Scan done", "3 items"},
                                              {"com.corvantix.app", "Only a title", ""}}));
  EXPECT_TRUE(shell.calls.empty());
}

// Builds its own handler instead of using the fixture, whose toasts are made without an error. The
// text given to FakeToasts here must come back as the error of the page's call.
TEST(FrameworkNotifications, AToastThatCannotBeShownReachesThePage) {
  FakeShell shell;
  auto queue = std::make_shared<runtime::OutboundQueue>();
  commands::CommandHandler handler =
      framework_handler(shell, std::make_shared<testing::FakeToasts>("no notification daemon"));
  commands::CommandInvocation invocation;
  invocation.name = "notification:notify";
  invocation.args = wire::RawValue(*wire::parse_json(R"({"options":{"title":"t"}})"));
  invocation.reply = runtime::ReplyHandle(queue, 4);
  ASSERT_TRUE(handler(invocation));
  std::optional<runtime::Message> reply = queue->try_pop();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->kind, runtime::MessageKind::reply_err);
  EXPECT_EQ(reply->payload, "no notification daemon");
}

}  // namespace
}  // namespace corvantix::desktop
