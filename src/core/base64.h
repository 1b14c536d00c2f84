#pragma once
// Base64 (RFC 4648, with padding): the WebSocket accept key is one.
#include <string>
#include <string_view>

namespace corvantix::testhost {

std::string base64_encode(std::string_view bytes);

}  // namespace corvantix::testhost
