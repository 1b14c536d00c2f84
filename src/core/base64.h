#pragma once
// Base64 (RFC 4648, "+" and "/", with padding): data URLs and the WebSocket accept key.
#include <string>
#include <string_view>

namespace corvantix {

std::string base64_encode(std::string_view bytes);

}  // namespace corvantix
