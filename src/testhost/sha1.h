#pragma once
// SHA-1, only for the WebSocket handshake's accept key (the hashing port has SHA-256
// only, and nothing else here may rely on SHA-1).
#include <array>
#include <cstdint>
#include <string_view>

namespace corvantix::testhost {

using Sha1Digest = std::array<std::uint8_t, 20>;

Sha1Digest sha1(std::string_view data);

}  // namespace corvantix::testhost
