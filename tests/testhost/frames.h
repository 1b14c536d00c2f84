#pragma once
// Frames as a browser sends them (masked) and as the host's answers read back.
#include <cstdint>
#include <optional>
#include <string>

namespace corvantix::testhost::testing {

std::string client_frame(std::uint8_t first_byte, const std::string& payload,
                         std::uint32_t mask = 0x37FA213D);

struct ServerFrame {
  std::uint8_t opcode = 0;
  bool fin = false;
  std::string payload;
};

// Takes one whole unmasked frame off the front of `bytes`, if it holds one.
std::optional<ServerFrame> take_server_frame(std::string& bytes);

}  // namespace corvantix::testhost::testing
