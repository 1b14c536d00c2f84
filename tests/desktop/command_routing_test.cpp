// One handler for the page: framework names to the shell's table, the rest to the
// application, each side never seeing the other's calls.
#include "desktop/command_routing.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/bridge_protocol.h"
#include "desktop/framework_commands.h"
#include "runtime/outbound_queue.h"
#include "wire/json.h"
#include "wire/writer.h"

namespace corvantix::desktop {
namespace {

using wire::Json;

// Takes every call it sees and answers with its own label.
commands::CommandHandler labelled(std::string label, std::vector<std::string>& seen) {
  return [label = std::move(label), &seen](commands::CommandInvocation& invocation) {
    seen.push_back(label + " " + invocation.name);
    invocation.reply.resolve(wire::quote(label));
    return true;
  };
}

TEST(CommandRouting, TheColonDecidesWhichSideGetsTheCall) {
  struct Case {
    const char* name;
    const char* side;
  };
  const std::vector<Case> cases = {
      {"list_modules", "application"},  {"set_powershell_allowed", "application"},
      {"not_a_command", "application"}, {"window:minimize", "framework"},
      {"window:maximize", "framework"},  // refused there, never offered to the application
      {"dialog:open", "framework"},     {"fs:read_file", "framework"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> seen;
    commands::CommandHandler route =
        route_page_commands(labelled("application", seen), labelled("framework", seen));
    auto queue = std::make_shared<runtime::OutboundQueue>();
    commands::CommandInvocation invocation;
    invocation.name = c.name;
    invocation.reply = runtime::ReplyHandle(queue, 1);
    EXPECT_TRUE(route(invocation)) << c.name;
    EXPECT_EQ(seen, std::vector<std::string>{std::string(c.side) + " " + c.name});
    // The side that took the call also answered it, once.
    std::optional<runtime::Message> answer = queue->try_pop();
    ASSERT_TRUE(answer.has_value()) << c.name;
    EXPECT_EQ(answer->payload, wire::quote(c.side)) << c.name;
    EXPECT_FALSE(queue->try_pop().has_value()) << c.name;
  }
}

// Only what the page's bridge needs of the window; nothing here is called.
class NoWindow final : public WindowShell {
 public:
  void minimize() override { ADD_FAILURE(); }
  void toggle_maximize() override { ADD_FAILURE(); }
  void close() override { ADD_FAILURE(); }
  void start_dragging() override { ADD_FAILURE(); }
  bool is_maximized() override { return false; }
  void set_decorations(bool) override { ADD_FAILURE(); }
  void open_dialog(const OpenDialogOptions&, runtime::ReplyHandle) override { ADD_FAILURE(); }
  void save_dialog(const SaveDialogOptions&, runtime::ReplyHandle) override { ADD_FAILURE(); }
  void message_dialog(const MessageDialogOptions&, runtime::ReplyHandle) override { ADD_FAILURE(); }
  Status open_url(const std::string&) override {
    ADD_FAILURE();
    return Status::success();
  }
  void page_drawn() override { ADD_FAILURE(); }
};

// The page's messages as the window hands them on, through the real framework table
// and an application that knows one command.
TEST(CommandRouting, PageMessagesGetTheirAnswersInOrder) {
  auto queue = std::make_shared<runtime::OutboundQueue>();
  NoWindow window;
  commands::CommandHandler application = [](commands::CommandInvocation& invocation) {
    if (invocation.name != "list_modules") return false;
    invocation.reply.resolve("[]");
    return true;
  };
  commands::CommandHandler route = route_page_commands(application, framework_handler(window));
  for (const char* text : {
           R"({"id":1,"cmd":"list_modules"})",
           R"({"id":2,"cmd":"window:set_effects","args":{"effects":["mica"]}})",
           R"({"id":3,"cmd":"window:is_maximized"})",
           R"({"id":4,"cmd":"run_scan","args":{"moduleId":"x"}})",
           R"({"id":5,"cmd":"opener:open_url","args":{"url":"file:///etc/passwd"}})",
       }) {
    ASSERT_TRUE(handle_page_message(text, route, queue)) << text;
  }
  std::vector<Json> answers;
  while (std::optional<runtime::Message> m = queue->try_pop()) {
    answers.push_back(Json::parse(format_outbound(*m)));
  }
  const std::vector<Json> expected = {
      Json::parse(R"({"id":1,"ok":[]})"),
      Json::parse(R"({"id":2,"err":"Command window:set_effects not allowed by ACL"})"),
      Json::parse(R"({"id":3,"ok":false})"),
      Json::parse(R"({"id":4,"err":"Command run_scan not found"})"),
      Json::parse(R"({"id":5,"err":"url not allowed by the opener's scope: file:///etc/passwd"})"),
  };
  EXPECT_EQ(answers, expected);
}

}  // namespace
}  // namespace corvantix::desktop
