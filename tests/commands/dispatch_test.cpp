// The dispatcher behind the line driver, with a table of test commands: replies and
// their order, rejections of unknown names, events, and what a job owns.
#include "commands/dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>

#include "commands/app_state.h"
#include "commands/driver.h"
#include "runtime/runtime.h"
#include "support/temp_root.h"
#include "wire/json.h"

namespace corvantix::commands {
namespace {

// Holds background bodies back until a later call lets them go.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // False when nobody opens it: a guard against a hang, not a measure.
  bool wait() {
    // The condition form of the wait returns at once if the gate is already open and goes back to
    // sleep on a spurious wakeup, so open may come before or after wait.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return open_; });
  }
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// One gate for the whole process, since command bodies are plain functions with nowhere to carry a
// pointer to it. Its state outlives a test, which is why the fixtures close it in SetUp.
Gate& gate() {
  static Gate g;
  return g;
}

// Bytes are turned away first because value() is dereferenced below. The result is JSON text, not
// a plain string.
Result<std::string> echo_arguments(CommandEnv&, const wire::Arguments& args) {
  if (args.is_bytes()) return make_error("bytes");
  return wire::dump(*args.value());
}

// Reads the arguments after the wait, when the caller's invocation may be gone.
Result<std::string> echo_after_gate(CommandEnv& env, const wire::Arguments& args) {
  if (!gate().wait()) return make_error("the gate stayed shut");
  return echo_arguments(env, args);
}

// The newline and the quotes must be escaped in the reply, or one answer would spread over two
// lines or break the JSON.
Result<std::string> fail_in_two_lines(CommandEnv&, const wire::Arguments&) {
  return make_error("first line\nsecond \"quoted\" line");
}

// Results are JSON text, so a string carries its own quotes.
Result<std::string> wait_for_gate(CommandEnv&, const wire::Arguments&) {
  if (!gate().wait()) return make_error("the gate stayed shut");
  return std::string("\"late\"");
}

Result<std::string> open_the_gate(CommandEnv&, const wire::Arguments&) {
  gate().open();
  return std::string("null");
}

Result<std::string> emit_then_answer(CommandEnv& env, const wire::Arguments&) {
  env.events.emit("test://tick", "{\"n\":1}");
  return std::string("1");
}

// A missing or unusable name ends the call with arg_text's error; keys that are not asked for are
// ignored.
Result<std::string> need_text_name(CommandEnv&, const wire::Arguments& args) {
  auto name = wire::arg_text("need_text_name", "name", args);
  if (!name) return std::move(name).take_error();
  return wire::quote(*name);
}

const CommandTable& test_table() {
  static const CommandTable table({
      {"echo_arguments", Mode::synchronous, echo_arguments},
      {"echo_after_gate", Mode::background, echo_after_gate},
      {"fail_in_two_lines", Mode::synchronous, fail_in_two_lines},
      {"wait_for_gate", Mode::background, wait_for_gate},
      {"open_the_gate", Mode::synchronous, open_the_gate},
      {"emit_then_answer", Mode::background, emit_then_answer},
      {"need_text_name", Mode::synchronous, need_text_name},
  });
  return table;
}

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override { gate().close(); }

  // Runs the driver to the end of its input on one stream pair. Background replies are in out as
  // well by the time run_driver returns, as the test with the late reply relies on.
  std::vector<std::string> drive(const std::vector<std::string>& requests) {
    std::stringstream in, out;
    for (const auto& r : requests) in << r << "\n";
    run_driver(in, out, test_table(), root_.ctx());
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);) lines.push_back(line);
    return lines;
  }

  testing::TempRoot root_;
};

// args is pasted in as raw JSON; left empty, the field is absent, which is a different request
// line from one with {}.
std::string call(int id, const std::string& cmd, const std::string& args = "") {
  std::string line = "{\"id\": " + std::to_string(id) + ", \"cmd\": " + wire::quote(cmd);
  if (!args.empty()) line += ", \"args\": " + args;
  return line + "}";
}

// Gives lines.size() when nothing matches, so callers check against that before using it as an
// index.
std::size_t index_of(const std::vector<std::string>& lines, const std::string& prefix) {
  auto it = std::find_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  return static_cast<std::size_t>(it - lines.begin());
}

TEST_F(DriverTest, RepliesCarryTheResultOrTheErrorTextInCallOrderOneLineEach) {
  // Synchronous calls run one after another, so a failure is answered before the next.
  auto lines = drive({
      call(1, "echo_arguments", R"({"b": [1, "x"], "a": null})"),
      call(2, "echo_arguments"),
      call(3, "fail_in_two_lines", "{}"),
      call(4, "need_text_name", "{}"),
      call(5, "need_text_name", R"({"name": "n", "extra": true})"),
  });
  // Absent args arrive as an empty object, and key order is kept: b stays before a.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       R"({"id":1,"ok":{"b":[1,"x"],"a":null}})",
                       R"({"id":2,"ok":{}})",
                       R"({"id":3,"err":"first line\nsecond \"quoted\" line"})",
                       "{\"id\":4,\"err\":\"invalid args `name` for command `need_text_name`: "
                       "command need_text_name missing required key name\"}",
                       R"({"id":5,"ok":"n"})",
                   }));
  for (const auto& line : lines) EXPECT_TRUE(wire::parse_json(line)) << line;
}

TEST_F(DriverTest, NamesNotInTheTableAreRejectedAsNotFound) {
  const std::string names[] = {
      "nonexistent_command",
      "abcdefghijklmnopqrstuvwx",  // 24 bytes, a length no command has
      "echo_arguments ",
      "Echo_arguments",
      "echo_argument",
      "echo",
      "echo_arguments_echo_arguments",  // 29 bytes
      "",
  };
  // One request and one rejection per name, with ids from 1 up. The vectors are compared whole, so
  // the rejections must also come in call order.
  std::vector<std::string> requests, expected;
  int id = 0;
  for (const auto& name : names) {
    ++id;
    requests.push_back(call(id, name, "{}"));
    expected.push_back("{\"id\":" + std::to_string(id) +
                       ",\"err\":" + wire::quote("Command " + name + " not found") + "}");
  }
  EXPECT_EQ(drive(requests), expected);
}

TEST_F(DriverTest, ABackgroundReplyCanComeAfterTheRepliesOfLaterCalls) {
  // Only the third call opens the gate, and synchronous calls run in turn, so the second has been
  // answered before the first can finish. Where reply 3 falls against reply 1 is left open.
  auto lines = drive({call(1, "wait_for_gate"), call(2, "echo_arguments", R"({"k":2})"),
                      call(3, "open_the_gate")});
  ASSERT_EQ(lines.size(), 3u);
  const std::size_t late = index_of(lines, "{\"id\":1,");
  const std::size_t second = index_of(lines, "{\"id\":2,");
  ASSERT_LT(late, lines.size());
  ASSERT_LT(second, lines.size());
  EXPECT_EQ(lines[late], R"({"id":1,"ok":"late"})");
  EXPECT_LT(second, late);
}

TEST_F(DriverTest, AnEventEmittedBeforeTheReplyArrivesBeforeIt) {
  EXPECT_EQ(drive({call(1, "emit_then_answer")}),
            (std::vector<std::string>{R"({"event":"test://tick","payload":{"n":1}})",
                                      R"({"id":1,"ok":1})"}));
}

TEST_F(DriverTest, ALineThatIsNoRequestIsAnsweredWithoutAnIdAndTheRestGoesOn) {
  auto lines = drive({"not json", "", R"({"id": 1})", R"({"id": -1, "cmd": "echo_arguments"})",
                      R"({"id": 1, "cmd": "a", "cmd": "b"})", call(9, "echo_arguments")});
  // Six lines give five replies: the empty one is skipped. The four bad ones are text that is no
  // JSON, a missing cmd, a negative id and a repeated cmd.
  ASSERT_EQ(lines.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(lines[i]);
    auto parsed = wire::parse_json(lines[i]);
    ASSERT_TRUE(parsed);
    // Indexing gives null for a missing key too, so this accepts a null id and no id alike. The
    // second bad line has the usable id 1, and it is still not echoed.
    EXPECT_TRUE((*parsed)["id"].is_null());
    EXPECT_TRUE((*parsed)["err"].is_string());
  }
  EXPECT_NE(lines[1].find("missing field `cmd`"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[4], R"({"id":9,"ok":{}})");
}

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override { gate().close(); }

  runtime::Message next() {
    std::optional<runtime::Message> m = queue_->pop();
    EXPECT_TRUE(m);
    return m ? *m : runtime::Message{};
  }

  testing::TempRoot root_;
  std::shared_ptr<runtime::OutboundQueue> queue_ = std::make_shared<runtime::OutboundQueue>();
  runtime::Runtime runtime_;
  Dispatcher dispatcher_{test_table(), std::make_shared<AppState>(), runtime_,
                         runtime::EventSink(queue_), root_.ctx()};
};

// The inner block destroys the invocation before the gate opens; a job that kept a reference to
// the arguments would read freed memory once released.
TEST_F(DispatcherTest, ABackgroundJobOwnsItsArgumentsAfterTheCallIsGone) {
  {
    CommandInvocation invocation;
    invocation.name = "echo_after_gate";
    invocation.args = wire::RawValue(wire::Json::parse(R"({"k":"v"})"));
    invocation.reply = runtime::ReplyHandle(queue_, 7);
    ASSERT_TRUE(dispatcher_.dispatch_command(invocation));
  }
  gate().open();
  runtime::Message m = next();
  EXPECT_EQ(m.kind, runtime::MessageKind::reply_ok);
  EXPECT_EQ(m.id, 7u);
  EXPECT_EQ(m.payload, R"({"k":"v"})");
}

TEST_F(DispatcherTest, ARawBytePayloadFailsTheFirstArgumentTheBodyDecodes) {
  // args is left unset, which counts as a bytes payload. Dispatch still returns true, because the
  // command was found; the error comes from the body.
  CommandInvocation invocation;
  invocation.name = "need_text_name";
  invocation.reply = runtime::ReplyHandle(queue_, 1);
  ASSERT_TRUE(dispatcher_.dispatch_command(invocation));
  runtime::Message m = next();
  EXPECT_EQ(m.kind, runtime::MessageKind::reply_err);
  EXPECT_EQ(m.payload,
            "invalid args `name` for command `need_text_name`: command need_text_name expected a "
            "value for key name but the IPC call used a bytes payload");
}

TEST_F(DispatcherTest, AnUnknownNameLeavesTheCallToTheBridgeWhichRejectsIt) {
  CommandInvocation invocation;
  invocation.name = "is_elevated";  // a command, but not of this table
  invocation.args = wire::RawValue(wire::Json::object());
  invocation.reply = runtime::ReplyHandle(queue_, 3);
  EXPECT_FALSE(dispatcher_.dispatch_command(invocation));
  // Dispatch must not answer for itself here: the reply is still pending and the queue empty,
  // which try_pop checks without blocking. deliver_invocation then sends the rejection.
  EXPECT_TRUE(invocation.reply.pending());
  EXPECT_FALSE(queue_->try_pop());
  deliver_invocation(dispatcher_.handler(), std::move(invocation));
  runtime::Message m = next();
  EXPECT_EQ(m.kind, runtime::MessageKind::reply_err);
  EXPECT_EQ(m.id, 3u);
  EXPECT_EQ(m.payload, "Command is_elevated not found");
}

}  // namespace
}  // namespace corvantix::commands
