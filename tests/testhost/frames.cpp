/*
 * Builds masked WebSocket frames to send to the host and takes apart the unmasked frames that come
 * back. The parser ignores the mask bit, so it cannot read what the builder made: it would count
 * the key as payload.
 */
#include "testhost/frames.h"

namespace corvantix::testhost::testing {

std::string client_frame(std::uint8_t first_byte, const std::string& payload, std::uint32_t mask) {
  std::string out;
  out += static_cast<char>(first_byte);
  const std::uint64_t n = payload.size();
  if (n < 126) {
    out += static_cast<char>(0x80 | n);
  } else if (n <= 0xFFFF) {
    // The high bit says the payload is masked. A length of 300 becomes 0xFE 0x01 0x2C.
    out += static_cast<char>(0x80 | 126);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n & 0xFF);
  } else {
    out += static_cast<char>(0x80 | 127);
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xFF);
  }
  const char key[4] = {static_cast<char>(mask >> 24), static_cast<char>(mask >> 16),
                       static_cast<char>(mask >> 8), static_cast<char>(mask)};
  out.append(key, 4);
  for (std::size_t i = 0; i < payload.size(); ++i)
    out += static_cast<char>(payload[i] ^ key[i % 4]);
  return out;
}

std::optional<ServerFrame> take_server_frame(std::string& bytes) {
  if (bytes.size() < 2) return std::nullopt;
  const auto b0 = static_cast<std::uint8_t>(bytes[0]);
  const auto b1 = static_cast<std::uint8_t>(bytes[1]);
  std::uint64_t n = b1 & 0x7F;
  std::size_t at = 2;
  if (n >= 126) {
    const std::size_t width = n == 126 ? 2 : 8;
    if (bytes.size() < at + width) return std::nullopt;
    n = 0;
    for (std::size_t i = 0; i < width; ++i) n = (n << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    at += width;
  }
  // Subtracting rather than adding keeps a huge announced length from overflowing. Nothing is
  // erased before the frame is whole, so callers can append bytes and retry.
  if (bytes.size() - at < n) return std::nullopt;
  ServerFrame frame{static_cast<std::uint8_t>(b0 & 0x0F), (b0 & 0x80) != 0,
                    bytes.substr(at, static_cast<std::size_t>(n))};
  bytes.erase(0, at + static_cast<std::size_t>(n));
  return frame;
}

}  // namespace corvantix::testhost::testing
