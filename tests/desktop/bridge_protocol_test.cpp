// The page's message codec, shared by the window and the test host: what a page
// request reads as, what the page receives, and how one request reaches a handler.
#include "desktop/bridge_protocol.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "wire/json.h"

namespace corvantix::desktop {
namespace {

using wire::Json;

Json parsed(const std::string& text) {
  Result<Json> value = wire::parse_json(text);
  EXPECT_TRUE(value) << text << ": " << (value ? "" : value.error());
  return value ? *value : Json();
}

struct GoodRequest {
  const char* text;
  std::uint64_t id;
  const char* cmd;
  const char* args;  // JSON text of the arguments handed on
};

TEST(BridgeProtocol, ReadsRequests) {
  const std::vector<GoodRequest> cases = {
      {R"({"id":7,"cmd":"list_modules","args":{"moduleId":"a","n":[1,2]}})", 7, "list_modules",
       R"({"moduleId":"a","n":[1,2]})"},
      // The page leaves "args" out, or sends null, for commands without arguments.
      {R"({"id":1,"cmd":"is_elevated"})", 1, "is_elevated", "{}"},
      {R"({"id":2,"cmd":"is_elevated","args":null})", 2, "is_elevated", "{}"},
      // Key order and white space are free; the name is passed on byte for byte.
      {"{ \"cmd\" : \" Run_Scan\" ,\n \"id\" : 18446744073709551615 }", 18446744073709551615u,
       " Run_Scan", "{}"},
      // Arguments that are not an object go on as they are: the command's own decoding
      // turns them into its "missing required key" answer.
      {R"({"id":3,"cmd":"run_scan","args":[1]})", 3, "run_scan", "[1]"},
      {R"({"id":4,"cmd":"x","args":{},"extra":true})", 4, "x", "{}"},
  };
  for (const GoodRequest& c : cases) {
    Result<PageRequest> request = parse_page_message(c.text);
    ASSERT_TRUE(request) << c.text << ": " << request.error();
    EXPECT_EQ(request->id, c.id) << c.text;
    EXPECT_EQ(request->cmd, c.cmd) << c.text;
    EXPECT_EQ(request->args.get(), parsed(c.args)) << c.text;
  }
}

// Repeats inside the arguments are the command's to judge, so they are handed on as
// they came; the envelope's own keys are judged here (below).
TEST(BridgeProtocol, HandsRepeatedArgumentKeysOnToTheCommand) {
  Result<PageRequest> request =
      parse_page_message(R"({"id":9,"cmd":"x","args":{"a":1,"b":{"c":2,"c":3},"a":4}})");
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->id, 9u);
  EXPECT_EQ(request->args.get().dump(), R"({"a":1,"b":{"c":2,"c":3},"a":4})");
}

struct BadRequest {
  const char* text;
  const char* mentions;  // part of the reason given
};

TEST(BridgeProtocol, RefusesWhatIsNotARequest) {
  const std::vector<BadRequest> cases = {
      {"", "line 1"},
      {"list_modules", "line 1"},
      {R"({"cmd":"list_modules"})", "`id`"},
      {R"({"id":5})", "`cmd`"},
      {R"({"id":-1,"cmd":"x"})", "invalid"},
      {R"({"id":"5","cmd":"x"})", "invalid type"},
      {R"({"id":1.5,"cmd":"x"})", "invalid"},
      {R"({"id":null,"cmd":"x"})", "invalid type"},
      {R"({"id":1,"cmd":7})", "invalid type"},
      {R"({"id":1,"cmd":"x","id":2})", "duplicate"},
      {R"({"id":1,"cmd":"x"} {"id":2,"cmd":"y"})", "line 1"},
      {R"({"id":1,"cmd":"x")", "line 1"},
  };
  for (const BadRequest& c : cases) {
    Result<PageRequest> request = parse_page_message(c.text);
    ASSERT_FALSE(request) << c.text;
    EXPECT_NE(request.error().find(c.mentions), std::string::npos)
        << c.text << " -> " << request.error();
  }
}

TEST(BridgeProtocol, WritesTheDriverLineFormat) {
  EXPECT_EQ(format_reply_ok(7, "[\"a\",1]"), R"({"id":7,"ok":["a",1]})");
  EXPECT_EQ(format_reply_ok(8, "null"), R"({"id":8,"ok":null})");
  EXPECT_EQ(format_reply_err(9, "Command nope not found"),
            R"({"id":9,"err":"Command nope not found"})");
  EXPECT_EQ(format_event("scan://progress", R"({"items":3})"),
            R"({"event":"scan://progress","payload":{"items":3}})");
  EXPECT_EQ(format_unreadable("missing field `id`"), R"({"id":null,"err":"missing field `id`"})");
}

// Error texts come from anywhere (paths, child output): whatever they hold, the page
// must get exactly that text back.
TEST(BridgeProtocol, ErrorTextsArriveUnchanged) {
  const std::vector<std::string> texts = {
      "first line\nsecond \"quoted\" line",
      "C:\\Users\\me\\AppData\\Local\\Temp\\x.tmp: access denied",
      std::string("tab\tnul") + '\0' + "end",
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x80\xA8 \xF0\x9F\xA7\xB9",
      "</script><script>alert(1)</script>",
  };
  for (const std::string& text : texts) {
    const Json reply = parsed(format_reply_err(42, text));
    EXPECT_EQ(reply.at("id"), 42);
    EXPECT_EQ(reply.at("err").get<std::string>(), text);
    EXPECT_EQ(parsed(format_unreadable(text)).at("err").get<std::string>(), text);
  }
}

TEST(BridgeProtocol, OutboundMessagesAsThePageReadsThem) {
  struct Case {
    runtime::Message message;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {{runtime::MessageKind::reply_ok, 3, "", R"({"a":[true,null]})"},
       R"({"id":3,"ok":{"a":[true,null]}})"},
      {{runtime::MessageKind::reply_err, 4, "", "bad \"thing\""},
       R"({"id":4,"err":"bad \"thing\""})"},
      {{runtime::MessageKind::event, 0, "maint://line", R"({"line":"x"})"},
       R"({"event":"maint://line","payload":{"line":"x"}})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parsed(format_outbound(c.message)), parsed(c.expected));
  }
}

// A handler that answers "echo" with its arguments and takes nothing else.
bool echo_handler(commands::CommandInvocation& invocation) {
  if (invocation.name != "echo") return false;
  invocation.reply.resolve(wire::dump(invocation.args->get()));
  return true;
}

std::vector<std::string> drain(runtime::OutboundQueue& queue) {
  std::vector<std::string> texts;
  while (std::optional<runtime::Message> m = queue.try_pop()) texts.push_back(format_outbound(*m));
  return texts;
}

TEST(BridgeProtocol, HandsRequestsToTheHandlerUnderThePagesId) {
  auto queue = std::make_shared<runtime::OutboundQueue>();
  const commands::CommandHandler handler = echo_handler;
  ASSERT_TRUE(handle_page_message(R"({"id":11,"cmd":"echo","args":{"k":[1]}})", handler, queue));
  ASSERT_TRUE(handle_page_message(R"({"id":12,"cmd":"echo"})", handler, queue));
  ASSERT_TRUE(handle_page_message(R"({"id":13,"cmd":"Echo"})", handler, queue));
  EXPECT_EQ(drain(*queue), (std::vector<std::string>{
                               R"({"id":11,"ok":{"k":[1]}})",
                               R"({"id":12,"ok":{}})",
                               R"({"id":13,"err":"Command Echo not found"})",
                           }));
}

TEST(BridgeProtocol, AnUnreadableMessageCallsNothing) {
  auto queue = std::make_shared<runtime::OutboundQueue>();
  int calls = 0;
  const commands::CommandHandler handler = [&](commands::CommandInvocation&) {
    ++calls;
    return false;
  };
  const Status status = handle_page_message(R"({"cmd":"echo"})", handler, queue);
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().find("`id`"), std::string::npos) << status.error();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(drain(*queue).empty());
}

// The window evaluates this text; the message must reach the page as one string,
// whatever it holds, and never as code.
TEST(BridgeProtocol, WebkitDeliveryCarriesTheMessageAsAString) {
  const std::string prefix = "window.__CORVANTIX_RECEIVE__(";
  const std::string suffix = ");";
  const std::vector<std::string> messages = {
      format_reply_ok(1, "null"),
      format_reply_err(2, "a\"); alert(1); (\""),
      format_event("x://y", "{\"s\":\"\\u2028 \xE2\x80\xA9 \\\\\"}"),
  };
  for (const std::string& message : messages) {
    const std::string script = webkit_receive_script(message);
    ASSERT_EQ(script.rfind(prefix, 0), 0u) << script;
    ASSERT_GE(script.size(), prefix.size() + suffix.size());
    ASSERT_EQ(script.substr(script.size() - suffix.size()), suffix) << script;
    const std::string literal =
        script.substr(prefix.size(), script.size() - prefix.size() - suffix.size());
    const Json argument = parsed(literal);
    ASSERT_TRUE(argument.is_string()) << script;
    EXPECT_EQ(argument.get<std::string>(), message);
  }
}

}  // namespace
}  // namespace corvantix::desktop
