/*
 * Turns a client's byte stream into messages and control events, and payloads into server frames.
 * Bytes fed to the reader pile up in a buffer; next parses from its front and removes a frame only
 * once all of it is there. Data frames are joined across calls until the final fragment, while
 * control frames are handed out at once. A failure is remembered, so later calls fail with the
 * same code.
 */
#include "testhost/websocket.h"

#include <utility>

#include "core/base64.h"
#include "core/text.h"
#include "testhost/sha1.h"

namespace corvantix::testhost {

namespace {

constexpr std::string_view kHandshakeGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// char may be signed; without the cast a byte such as 0x80 could widen to a negative number and
// spoil the lengths built from it.
std::uint8_t byte_at(const std::string& s, std::size_t i) {
  return static_cast<std::uint8_t>(s[i]);
}

// Opcodes with bit 3 set, 0x8 and up, are control frames.
bool is_control(Opcode op) { return (static_cast<std::uint8_t>(op) & 0x8) != 0; }

bool is_known(std::uint8_t op) { return op <= 0x2 || (op >= 0x8 && op <= 0xA); }

}  // namespace

std::string websocket_accept(std::string_view key) {
  std::string input(key);
  input += kHandshakeGuid;
  // The key goes in as its Base64 text, not decoded; the 20 raw digest bytes then become 28
  // characters.
  const Sha1Digest digest = sha1(input);
  return base64_encode(
      std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

ReadStep WebSocketReader::fail(std::uint16_t code, std::string reason) {
  failed_ = true;
  fail_code_ = code;
  ReadStep step;
  step.state = ReadStep::State::failed;
  step.fail_code = code;
  step.fail_reason = std::move(reason);
  return step;
}

// Checks each header field as soon as its bytes are there, so a bad frame is refused without
// waiting for its payload.
ReadStep WebSocketReader::next() {
  if (failed_) return fail(fail_code_, "the connection already failed");
  while (true) {
    // A default ReadStep means need_more. Nothing has been taken from the buffer, so the next call
    // parses this frame again from its first byte.
    if (buffer_.size() < 2) return {};
    const std::uint8_t b0 = byte_at(buffer_, 0);
    const std::uint8_t b1 = byte_at(buffer_, 1);
    const bool fin = (b0 & 0x80) != 0;
    const std::uint8_t op_bits = b0 & 0x0F;
    if ((b0 & 0x70) != 0) return fail(kCloseProtocolError, "reserved bits set");
    if (!is_known(op_bits)) return fail(kCloseProtocolError, "unknown opcode");
    const auto op = static_cast<Opcode>(op_bits);
    if ((b1 & 0x80) == 0) return fail(kCloseProtocolError, "client frame not masked");

    std::uint64_t length = b1 & 0x7F;
    std::size_t at = 2;
    // Up to 125 the length is in the header itself; 126 and 127 say that 2 or 8 big-endian bytes
    // follow. The bytes 01 2C give 1 * 256 + 44 = 300.
    if (length == 126 || length == 127) {
      const std::size_t width = length == 126 ? 2 : 8;
      if (buffer_.size() < at + width) return {};
      length = 0;
      for (std::size_t i = 0; i < width; ++i) length = (length << 8) | byte_at(buffer_, at + i);
      at += width;
      if (width == 8 && (length >> 63) != 0) return fail(kCloseProtocolError, "length too large");
    }
    if (is_control(op) && (!fin || length > 125)) {
      return fail(kCloseProtocolError, "malformed control frame");
    }
    // Counts the fragments already joined, so a message cannot pass the limit in small pieces. A
    // control frame between fragments is measured alone.
    const std::uint64_t joined = (is_control(op) ? 0 : message_.size()) + length;
    if (joined > max_message_) return fail(kCloseTooBig, "message too big");
    if (buffer_.size() < at + 4) return {};
    const std::size_t mask_at = at;
    at += 4;
    if (buffer_.size() - at < length) return {};

    std::string payload = buffer_.substr(at, static_cast<std::size_t>(length));
    // The four mask bytes repeat over the payload: byte 5 is XORed with mask byte 1.
    for (std::size_t i = 0; i < payload.size(); ++i) {
      payload[i] = static_cast<char>(static_cast<std::uint8_t>(payload[i]) ^
                                     byte_at(buffer_, mask_at + (i % 4)));
    }
    // From here the frame exists only in payload; bytes of the next frame stay at the front of the
    // buffer.
    buffer_.erase(0, at + static_cast<std::size_t>(length));

    ReadStep step;
    step.state = ReadStep::State::event;
    // Returns without touching message_, so a ping between two fragments does not disturb the
    // message being joined.
    if (is_control(op)) {
      if (op == Opcode::ping) {
        step.event.kind = WebSocketEvent::Kind::ping;
        step.event.data = std::move(payload);
      } else if (op == Opcode::pong) {
        step.event.kind = WebSocketEvent::Kind::pong;
        step.event.data = std::move(payload);
      } else {
        step.event.kind = WebSocketEvent::Kind::close;
        // A close payload is empty or starts with a two-byte code, so a single byte is malformed.
        if (payload.size() == 1) return fail(kCloseProtocolError, "malformed close frame");
        if (payload.size() >= 2) {
          step.event.close_code =
              static_cast<std::uint16_t>((byte_at(payload, 0) << 8) | byte_at(payload, 1));
          step.event.data = payload.substr(2);
        } else {
          step.event.close_code = 1005;
        }
      }
      return step;
    }

    if (op == Opcode::continuation) {
      if (!in_message_) return fail(kCloseProtocolError, "continuation without a message");
    } else {
      if (in_message_) return fail(kCloseProtocolError, "new message inside a fragmented one");
      in_message_ = true;
      message_opcode_ = op;
      message_.clear();
    }
    message_ += payload;
    // The next frame may already be in the buffer, so parsing goes on at once.
    if (!fin) continue;

    in_message_ = false;
    if (message_opcode_ == Opcode::text) {
      // Checked only on the joined text, because a fragment may end in the middle of a character.
      if (!is_valid_utf8(message_)) return fail(kCloseInvalidText, "text is not UTF-8");
      step.event.kind = WebSocketEvent::Kind::text;
    } else {
      step.event.kind = WebSocketEvent::Kind::binary;
    }
    step.event.data = std::move(message_);
    message_.clear();
    return step;
  }
}

// Uses the shortest length form: 5 bytes take the single byte 05, 300 bytes take 126, 01, 2C, and
// anything above 65535 takes 127 and eight bytes.
std::string encode_frame(Opcode opcode, std::string_view payload) {
  std::string out;
  out += static_cast<char>(0x80 | static_cast<std::uint8_t>(opcode));
  const std::uint64_t n = payload.size();
  if (n < 126) {
    out += static_cast<char>(n);
  } else if (n <= 0xFFFF) {
    out += static_cast<char>(126);
    out += static_cast<char>((n >> 8) & 0xFF);
    out += static_cast<char>(n & 0xFF);
  } else {
    out += static_cast<char>(127);
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xFF);
  }
  out += payload;
  return out;
}

std::string encode_close(std::uint16_t code, std::string_view reason) {
  std::string payload;
  payload += static_cast<char>(code >> 8);
  payload += static_cast<char>(code & 0xFF);
  // A control payload holds at most 125 bytes and the code takes two, which leaves 123 for the
  // reason; a longer one is cut by bytes.
  payload += reason.substr(0, 123);
  return encode_frame(Opcode::close, payload);
}

}  // namespace corvantix::testhost
