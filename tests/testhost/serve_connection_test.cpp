// Whole connections of the test host over an in-memory stream: one request answered
// and closed, and the bridge carried over a WebSocket into a real dispatcher.
#include "testhost/serve_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/app_state.h"
#include "embed/fixture_assets.h"
#include "runtime/runtime.h"
#include "support/temp_root.h"
#include "testhost/frames.h"
#include "testhost/host_commands.h"
#include "wire/json.h"

namespace corvantix::testhost {
namespace {

using testing::client_frame;
using testing::ServerFrame;
using testing::take_server_frame;

// One direction of the stream.
class Pipe {
 public:
  void put(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    // Bytes written after the end are dropped; those queued before it can still be read.
    if (!ended_) data_.append(bytes);
    changed_.notify_all();
  }
  void end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  // Blocks until there is something or the pipe ended.
  std::size_t get(char* out, std::size_t size) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !data_.empty() || ended_; });
    // May hand out less than was asked for. With a nonzero size, 0 means that the pipe has ended
    // and is drained, which is how the reader learns of the end.
    const std::size_t n = std::min(size, data_.size());
    data_.copy(out, n);
    data_.erase(0, n);
    return n;
  }
  // Waits until `done(bytes so far)` holds or the pipe ended; false for a hang (a
  // guard, not a measure).
  bool wait_for(const std::function<bool(const std::string&)>& done) {
    // The condition runs with the lock held, so it must not call back into this pipe.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
      // No bytes can follow an end, so waiting stops there. The check is then repeated, because
      // the last bytes may or may not have met the condition.
      return done(data_) || ended_;
    }) && done(data_);
  }
  bool wait_ended() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return ended_; });
  }
  // Empties the pipe, so the next wait sees only bytes that arrive later.
  std::string take() {
    std::lock_guard lock(mutex_);
    return std::exchange(data_, {});
  }

 private:
  // Guards data_ and ended_, which the test and the host's thread both use.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string data_;
  bool ended_ = false;
};

// The stream as the host sees it: it reads what the test puts into the first pipe and writes into
// the second. It holds references, so both pipes must outlive it.
class MemoryConnection final : public Connection {
 public:
  MemoryConnection(Pipe& in, Pipe& out) : in_(in), out_(out) {}
  std::size_t read(char* out, std::size_t size) override { return in_.get(out, size); }
  bool write(std::string_view bytes) override {
    out_.put(bytes);
    return true;
  }
  // Ends both directions: a blocked read wakes up, and the test can see that the host has closed.
  void shutdown() override {
    in_.end();
    out_.end();
  }

 private:
  Pipe& in_;
  Pipe& out_;
};

// The Host and Origin lines written out in the requests below repeat this address and must change
// along with it.
const HostAccess kHostAccess{"0f1e2d3c-4b5a-4697-8877-665544332211", "http://127.0.0.1:4321"};

// Runs the real connection code on its own thread while the test plays the browser through the two
// pipes. Each test gets a new connection, which takes either one plain request or open_bridge()
// followed by frames.
class TestHostConnection : public ::testing::Test {
 protected:
  TestHostConnection()
      : services_{host_command_table(), std::make_shared<AppState>(),    runtime_, root_.ctx(),
                  kHostAccess,          embed::testing::fixture_assets()},
        connection_(to_host_, from_host_),
        server_([this] { serve_connection(connection_, services_); }) {}

  ~TestHostConnection() override {
    // The host may be blocked reading, and ending its input wakes it. The join has to finish
    // before any member is destroyed, since the thread uses them.
    to_host_.end();
    server_.join();
  }

  // Sends the upgrade and checks the 101.
  void open_bridge() {
    to_host_.put(
        "GET /__corvantix/socket HTTP/1.1\r\nHost: 127.0.0.1:4321\r\n"
        "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: http://127.0.0.1:4321\r\n"
        "Cookie: corvantix-token=" +
        kHostAccess.token + "\r\n\r\n");
    ASSERT_TRUE(from_host_.wait_for(
        [](const std::string& s) { return s.find("\r\n\r\n") != std::string::npos; }));
    // Takes the head out of the pipe, so that frames() does not try to read it as a frame.
    const std::string head = from_host_.take();
    ASSERT_EQ(head.rfind("HTTP/1.1 101 ", 0), 0u) << head;
    EXPECT_NE(head.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"),
              std::string::npos);
  }

  // 0x81 marks a text message that is complete in one frame.
  void send_text(const std::string& text) { to_host_.put(client_frame(0x81, text)); }

  // The next `count` frames of the host.
  std::vector<ServerFrame> frames(std::size_t count) {
    std::vector<ServerFrame> out;
    // Bytes arrive in arbitrary pieces, so whole frames are cut from pending_ first and the pipe
    // is only waited on when none is left. Surplus frames or half a frame stay in pending_ for the
    // next call.
    while (out.size() < count) {
      if (std::optional<ServerFrame> f = take_server_frame(pending_)) {
        out.push_back(std::move(*f));
        continue;
      }
      const bool arrived = from_host_.wait_for([&](const std::string& s) { return !s.empty(); });
      if (!arrived) {
        // Reports the failure and returns what did arrive, so callers should check the size before
        // indexing.
        ADD_FAILURE() << "the host sent " << out.size() << " of " << count << " frames";
        return out;
      }
      pending_ += from_host_.take();
    }
    return out;
  }

  std::vector<std::string> texts(std::size_t count) {
    std::vector<std::string> out;
    for (ServerFrame& f : frames(count)) {
      EXPECT_EQ(f.opcode, 0x1);
      out.push_back(std::move(f.payload));
    }
    return out;
  }

  // Members are built in this order and destroyed in reverse. services_ uses root_ and runtime_,
  // connection_ refers to the pipes, and server_ must stay last because its thread starts using
  // the others at once.
  corvantix::testing::TempRoot root_;
  runtime::Runtime runtime_;
  HostServices services_;
  Pipe to_host_;
  Pipe from_host_;
  MemoryConnection connection_;
  std::string pending_;
  std::thread server_;
};

TEST_F(TestHostConnection, AnswersOneRequestAndCloses) {
  to_host_.put("GET /?token=" + kHostAccess.token + " HTTP/1.1\r\nHost: 127.0.0.1:4321\r\n\r\n");
  // The end has to come from the host, as the test leaves its own side open.
  ASSERT_TRUE(from_host_.wait_ended());
  const std::string response = from_host_.take();
  EXPECT_EQ(response.rfind("HTTP/1.1 303 See Other\r\n", 0), 0u) << response;
  EXPECT_NE(response.find("Connection: close\r\n"), std::string::npos);
}

TEST_F(TestHostConnection, RefusesAHeadThatNeverEnds) {
  // No blank line ever comes. The filler alone is ten bytes over the limit, so the host has to
  // answer without waiting for the rest of the head.
  to_host_.put("GET / HTTP/1.1\r\n" + std::string(kMaxRequestHead + 10, 'x'));
  ASSERT_TRUE(from_host_.wait_ended());
  EXPECT_EQ(from_host_.take().rfind("HTTP/1.1 431 ", 0), 0u);
}

TEST_F(TestHostConnection, CarriesCallsRepliesAndEventsInQueueOrder) {
  open_bridge();
  // Synchronous commands run one after another; each event is pushed while its command
  // runs, so it comes before that command's reply.
  send_text(
      R"({"id":1,"cmd":"__test_emit","args":{"event":"test://ping","payload":{"n":[1,"a"]}}})");
  send_text(R"({"id":2,"cmd":"__test_emit","args":{"event":"test://bare"}})");
  send_text(R"({"id":4,"cmd":"__test_emit","args":{}})");
  // Three calls give five frames: two events and three replies. The call without an event name
  // emits nothing and gets only its error, and a missing payload is sent as null.
  EXPECT_EQ(
      texts(5),
      (std::vector<std::string>{
          R"({"event":"test://ping","payload":{"n":[1,"a"]}})",
          R"({"id":1,"ok":null})",
          R"({"event":"test://bare","payload":null})",
          R"({"id":2,"ok":null})",
          R"({"id":4,"err":"invalid args `event` for command `__test_emit`: command __test_emit missing required key event"})",
      }));
  send_text(R"({"id":3,"cmd":"no_such_command"})");
  EXPECT_EQ(texts(1),
            (std::vector<std::string>{R"({"id":3,"err":"Command no_such_command not found"})"}));
}

TEST_F(TestHostConnection, AnswersFileDialogsFromTheQueuedAnswersInOrder) {
  open_bridge();
  send_text(
      R"({"id":1,"cmd":"__test_queue_dialog","args":{"dialog":"dialog:save","answer":"C:\\out\\a.json"}})");
  send_text(
      R"({"id":2,"cmd":"__test_queue_dialog","args":{"dialog":"dialog:save","answer":null}})");
  send_text(
      R"({"id":3,"cmd":"__test_queue_dialog","args":{"dialog":"dialog:open","answer":["C:\\in.json"]}})");
  send_text(
      R"({"id":4,"cmd":"__test_queue_dialog","args":{"dialog":"dialog:message","answer":1}})");
  // Each dialog takes its own queue's oldest answer; an empty queue reads as cancelled.
  send_text(R"({"id":5,"cmd":"dialog:open","args":{"options":{"multiple":false}}})");
  send_text(R"({"id":6,"cmd":"dialog:save","args":{"options":{"defaultPath":"a.json"}}})");
  // Saves take the queued path, then the queued null, then find their queue empty; the last two
  // look alike to the page. The open dialog's answer was used up by call 5, so call 9 reads null
  // too.
  send_text(R"({"id":7,"cmd":"dialog:save","args":{"options":{}}})");
  send_text(R"({"id":8,"cmd":"dialog:save","args":{"options":{}}})");
  send_text(R"({"id":9,"cmd":"dialog:open","args":{"options":{}}})");
  // The raw string for id 4 needs the extra delimiter j because its text contains a parenthesis
  // followed by a quote, which would end a plain one.
  EXPECT_EQ(texts(9),
            (std::vector<std::string>{
                R"({"id":1,"ok":null})",
                R"({"id":2,"ok":null})",
                R"({"id":3,"ok":null})",
                R"j({"id":4,"err":"no such dialog: dialog:message (dialog:open or dialog:save)"})j",
                R"({"id":5,"ok":["C:\\in.json"]})",
                R"({"id":6,"ok":"C:\\out\\a.json"})",
                R"({"id":7,"ok":null})",
                R"({"id":8,"ok":null})",
                R"({"id":9,"ok":null})",
            }));
}

TEST_F(TestHostConnection, AnswersAnUnreadableMessageWithoutAnId) {
  open_bridge();
  send_text(R"({"cmd":"__test_emit"})");
  const std::vector<std::string> unreadable = texts(1);
  ASSERT_EQ(unreadable.size(), 1u);
  Result<wire::Json> message = wire::parse_json(unreadable[0]);
  ASSERT_TRUE(message) << unreadable[0];
  // Without a readable id the reply cannot name its call, so it carries null and an error that
  // mentions the missing field.
  EXPECT_TRUE(message->at("id").is_null());
  EXPECT_NE(message->at("err").get<std::string>().find("`id`"), std::string::npos);
  // The bridge stays open.
  send_text(R"({"id":5,"cmd":"__test_emit","args":{"event":"e://x","payload":1}})");
  EXPECT_EQ(texts(2), (std::vector<std::string>{R"({"event":"e://x","payload":1})",
                                                R"({"id":5,"ok":null})"}));
}

TEST_F(TestHostConnection, AnswersPingAndClose) {
  open_bridge();
  to_host_.put(client_frame(0x89, "are you there"));
  // The two bytes are the close code, high byte first: 0x03E8 is 1000.
  to_host_.put(client_frame(0x88, std::string("\x03\xE8", 2)));
  const std::vector<ServerFrame> answer = frames(2);
  ASSERT_EQ(answer.size(), 2u);
  EXPECT_EQ(answer[0].opcode, 0xA);
  // A pong has to repeat the ping's payload. The close code is likewise sent back before the host
  // ends the stream.
  EXPECT_EQ(answer[0].payload, "are you there");
  EXPECT_EQ(answer[1].opcode, 0x8);
  EXPECT_EQ(answer[1].payload, std::string("\x03\xE8", 2));
  EXPECT_TRUE(from_host_.wait_ended());
}

TEST_F(TestHostConnection, ClosesOnAFrameTheProtocolForbids) {
  open_bridge();
  std::string unmasked = client_frame(0x81, R"({"id":1,"cmd":"__test_emit"})");
  // Clears the mask bit and leaves the length alone. A client's frame without that bit breaks the
  // protocol, so the host closes with 0x03EA and does not run the command.
  unmasked[1] = static_cast<char>(unmasked[1] & 0x7F);
  to_host_.put(unmasked);
  const std::vector<ServerFrame> answer = frames(1);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].opcode, 0x8);
  EXPECT_EQ(answer[0].payload, std::string("\x03\xEA", 2));  // 1002
  EXPECT_TRUE(from_host_.wait_ended());
}

}  // namespace
}  // namespace corvantix::testhost
