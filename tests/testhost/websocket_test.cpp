// Reading a browser's frames and writing the host's.
#include "testhost/websocket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testhost/frames.h"

namespace corvantix::testhost {
namespace {

using testing::client_frame;
using Kind = WebSocketEvent::Kind;
using State = ReadStep::State;

// In these first bytes the top bit marks the last fragment and the low four bits are the opcode,
// so 0x81 is a final frame of opcode 1. Continuations have opcode 0 and take their type from the
// frame that began the message.
constexpr std::uint8_t kFinText = 0x81;
constexpr std::uint8_t kFinBinary = 0x82;
constexpr std::uint8_t kFinClose = 0x88;
constexpr std::uint8_t kFinPing = 0x89;
constexpr std::uint8_t kFinPong = 0x8A;
constexpr std::uint8_t kText = 0x01;          // more fragments follow
constexpr std::uint8_t kContinuation = 0x00;  // more fragments follow
constexpr std::uint8_t kFinContinuation = 0x80;

// Drains the reader until it asks for more bytes. A failed stream also ends the loop, but is
// reported as a test failure with its reason.
std::vector<WebSocketEvent> read_all(WebSocketReader& reader) {
  std::vector<WebSocketEvent> events;
  while (true) {
    ReadStep step = reader.next();
    if (step.state != State::event) {
      EXPECT_EQ(step.state, State::need_more) << step.fail_reason;
      return events;
    }
    events.push_back(step.event);
  }
}

TEST(TestHostWebSocket, ReadsTheProtocolsMaskedExample) {
  // 0x85 is the mask bit plus length 5, and the next four bytes are the key. The first payload
  // byte gives 0x7F ^ 0x37 = 0x48, the letter H.
  const unsigned char bytes[] = {0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58};
  WebSocketReader reader(1024);
  // Byte by byte: nothing comes out until the frame is whole.
  for (std::size_t i = 0; i + 1 < sizeof bytes; ++i) {
    reader.feed(std::string_view(reinterpret_cast<const char*>(bytes + i), 1));
    ASSERT_EQ(reader.next().state, State::need_more) << i;
  }
  reader.feed(std::string_view(reinterpret_cast<const char*>(bytes + sizeof bytes - 1), 1));
  ReadStep step = reader.next();
  ASSERT_EQ(step.state, State::event);
  EXPECT_EQ(step.event.kind, Kind::text);
  EXPECT_EQ(step.event.data, "Hello");
}

// Sizes 0, 300 and 70000 use the one-byte, two-byte and eight-byte length forms. The reader's
// limit lies above the largest, so none is refused for its size.
TEST(TestHostWebSocket, ReadsEveryLengthFormAndJoinsFragments) {
  const std::string medium(300, 'm');
  const std::string large(70000, 'L');
  WebSocketReader reader(100000);
  reader.feed(client_frame(kFinText, ""));
  reader.feed(client_frame(kFinText, medium));
  reader.feed(client_frame(kFinBinary, large));
  // A fragmented message with a ping between its fragments, as the protocol allows.
  reader.feed(client_frame(kText, "{\"id\":1,"));
  reader.feed(client_frame(kFinPing, "p"));
  reader.feed(client_frame(kContinuation, "\"cmd\":"));
  reader.feed(client_frame(kFinContinuation, "\"x\"}"));
  reader.feed(client_frame(kFinPong, ""));
  const std::vector<WebSocketEvent> events = read_all(reader);
  // Eight frames make six events, because three fragments join into one text. The ping comes out
  // before that text, which is only complete with its last fragment.
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].kind, Kind::text);
  EXPECT_EQ(events[0].data, "");
  EXPECT_EQ(events[1].data, medium);
  EXPECT_EQ(events[2].kind, Kind::binary);
  EXPECT_EQ(events[2].data, large);
  EXPECT_EQ(events[3].kind, Kind::ping);
  EXPECT_EQ(events[3].data, "p");
  EXPECT_EQ(events[4].kind, Kind::text);
  EXPECT_EQ(events[4].data, "{\"id\":1,\"cmd\":\"x\"}");
  EXPECT_EQ(events[5].kind, Kind::pong);
}

TEST(TestHostWebSocket, ReadsCloseCodes) {
  WebSocketReader reader(1024);
  // The reason is a separate string because the b of "bye" is a hex digit and would be taken into
  // the escape before it.
  reader.feed(client_frame(kFinClose, std::string("\x03\xE9", 2) + "bye"));
  reader.feed(client_frame(kFinClose, ""));
  const std::vector<WebSocketEvent> events = read_all(reader);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, Kind::close);
  EXPECT_EQ(events[0].close_code, 1001);
  EXPECT_EQ(events[0].data, "bye");
  // 1005 stands for a close that carried no code; the protocol does not let it be sent in a frame.
  EXPECT_EQ(events[1].close_code, 1005);
}

TEST(TestHostWebSocket, RefusesWhatAClientMustNotSend) {
  struct Case {
    const char* what;
    std::string bytes;
    std::uint16_t code;
  };
  std::string unmasked = client_frame(kFinText, "hi");
  // Only the mask bit is cleared; the length stays as it was.
  unmasked[1] = static_cast<char>(unmasked[1] & 0x7F);
  // Only the header of a frame that claims more than the limit: refused before the
  // payload is waited for.
  std::string oversized = client_frame(kFinText, std::string(2000, 'x')).substr(0, 4);
  // 0xC1 is a final text with a reserved bit set, and a ping may carry 125 bytes at most. 0xC3
  // opens a two-byte character that 0x28 cannot finish. The two fragments of 600 bytes each fit
  // under 1024, but their sum of 1200 does not.
  const std::vector<Case> cases = {
      {"unmasked", unmasked, kCloseProtocolError},
      {"reserved bit", client_frame(0xC1, "hi"), kCloseProtocolError},
      {"unknown opcode", client_frame(0x83, "hi"), kCloseProtocolError},
      {"long ping", client_frame(kFinPing, std::string(126, 'p')), kCloseProtocolError},
      {"fragmented ping", client_frame(0x09, "p"), kCloseProtocolError},
      {"lone continuation", client_frame(kFinContinuation, "x"), kCloseProtocolError},
      {"text inside a fragmented text", client_frame(kText, "a") + client_frame(kFinText, "b"),
       kCloseProtocolError},
      {"one-byte close", client_frame(kFinClose, "\x03"), kCloseProtocolError},
      {"not UTF-8", client_frame(kFinText, "\xC3\x28"), kCloseInvalidText},
      {"too big", oversized, kCloseTooBig},
      {"too big when joined",
       client_frame(kText, std::string(600, 'a')) +
           client_frame(kFinContinuation, std::string(600, 'b')),
       kCloseTooBig},
  };
  for (const Case& c : cases) {
    // Each case needs its own reader, as a failure is permanent.
    WebSocketReader reader(1024);
    reader.feed(c.bytes);
    ReadStep step = reader.next();
    ASSERT_EQ(step.state, State::failed) << c.what;
    EXPECT_EQ(step.fail_code, c.code) << c.what;
    // A failed stream stays failed, whatever comes after.
    reader.feed(client_frame(kFinText, "ok"));
    EXPECT_EQ(reader.next().state, State::failed) << c.what;
  }
}

TEST(TestHostWebSocket, WritesUnmaskedFramesWithTheShortestLength) {
  EXPECT_EQ(encode_frame(Opcode::text, "Hello"), std::string("\x81\x05Hello"));
  // The explicit length keeps the zero byte, where a plain literal would end.
  EXPECT_EQ(encode_frame(Opcode::pong, ""), std::string("\x8A\x00", 2));
  struct Case {
    std::size_t size;
    std::string header;
  };
  // The sizes sit on both sides of each change of form: 125 is the last to fit in the length byte
  // itself, 126 switches to two more bytes, and 65536 to eight.
  const std::vector<Case> cases = {
      {125, std::string("\x81\x7D", 2)},
      {126, std::string("\x81\x7E\x00\x7E", 4)},
      {65535, std::string("\x81\x7E\xFF\xFF", 4)},
      {65536, std::string("\x81\x7F\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
  };
  for (const Case& c : cases) {
    const std::string frame = encode_frame(Opcode::text, std::string(c.size, 'x'));
    EXPECT_EQ(frame.substr(0, c.header.size()), c.header) << c.size;
    // The total leaves no room for a mask key between header and payload.
    EXPECT_EQ(frame.size(), c.header.size() + c.size) << c.size;
  }
  // The payload is just the code, 1000 as 0x03 0xE8, hence the length 2.
  EXPECT_EQ(encode_close(1000), std::string("\x88\x02\x03\xE8", 4));
}

}  // namespace
}  // namespace corvantix::testhost
