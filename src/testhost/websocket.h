#pragma once
// The WebSocket protocol (RFC 6455) as the test host's side needs it: the handshake's
// accept key, the client's frames read from a byte stream, the server's frames written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvantix::testhost {

// base64(SHA-1(key + the protocol's fixed GUID)).
std::string websocket_accept(std::string_view key);

enum class Opcode : std::uint8_t {
  continuation = 0x0,
  text = 0x1,
  binary = 0x2,
  close = 0x8,
  ping = 0x9,
  pong = 0xA,
};

// Close codes the host sends.
inline constexpr std::uint16_t kCloseNormal = 1000;
inline constexpr std::uint16_t kCloseProtocolError = 1002;
inline constexpr std::uint16_t kCloseUnsupportedData = 1003;
inline constexpr std::uint16_t kCloseInvalidText = 1007;
inline constexpr std::uint16_t kCloseTooBig = 1009;

// One whole message or control frame of the client.
struct WebSocketEvent {
  enum class Kind { text, binary, ping, pong, close } kind = Kind::text;
  std::string data;              // message or control payload (close: the reason)
  std::uint16_t close_code = 0;  // close: the code given, 1005 when none was
};

struct ReadStep {
  enum class State { need_more, event, failed } state = State::need_more;
  WebSocketEvent event;         // state event
  std::uint16_t fail_code = 0;  // state failed: the close code to answer with
  std::string fail_reason;
};

// Collects the client's bytes and hands out whole messages, joining fragments. Refuses
// what the protocol forbids a client: unmasked frames, reserved bits, unknown opcodes,
// control frames that are fragmented or longer than 125 bytes, a continuation with
// nothing to continue, text that is not UTF-8 and messages over `max_message` bytes.
class WebSocketReader {
 public:
  explicit WebSocketReader(std::size_t max_message) : max_message_(max_message) {}

  void feed(std::string_view bytes) { buffer_.append(bytes); }

  // The next event, or need_more until the bytes fed hold one. After failed it stays failed.
  ReadStep next();

 private:
  ReadStep fail(std::uint16_t code, std::string reason);

  std::size_t max_message_;
  std::string buffer_;
  std::string message_;  // fragments of the message being joined
  bool in_message_ = false;
  Opcode message_opcode_ = Opcode::text;
  bool failed_ = false;
  std::uint16_t fail_code_ = 0;
};

// One unfragmented, unmasked frame, as a server sends it.
std::string encode_frame(Opcode opcode, std::string_view payload);
std::string encode_close(std::uint16_t code, std::string_view reason = {});

}  // namespace corvantix::testhost
