// The parts of the HTTP port that are the same on every platform.
#include <string>

#include "core/text.h"
#include "platform/http.h"

namespace corvantix::platform {

Status check_http_address(std::string_view url) {
  const std::string lower = ascii_lower(url);
  if (lower.starts_with("https://")) {
    if (lower.size() == 8 || lower[8] == '/') {
      return make_error("address without a host: " + std::string(url));
    }
    return Status::success();
  }
  if (lower.starts_with("http://")) {
    const std::string_view rest = std::string_view(lower).substr(7);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
    // User information would move the host behind it.
    const bool plain_host = authority.find('@') == std::string_view::npos;
    if (plain_host && authority.substr(0, authority.find(':')) == "127.0.0.1") {
      return Status::success();
    }
    return make_error("plain HTTP is allowed only to 127.0.0.1: " + std::string(url));
  }
  return make_error("not an HTTPS address: " + std::string(url));
}

Result<std::string> read_http_body(HttpExchange& exchange, std::size_t limit) {
  std::string body;
  for (;;) {
    Result<std::string> piece = exchange.read(64 * 1024);
    if (!piece) return std::move(piece).take_error();
    // An empty piece marks the end, so an empty response succeeds too.
    if (piece->empty()) return body;
    // The body never exceeds the limit here, so the subtraction cannot wrap. With a limit of 10
    // and 8 bytes held, a piece of 3 is refused and one of 2 fits.
    if (piece->size() > limit - body.size()) {
      return make_error("response body larger than " + std::to_string(limit) + " bytes");
    }
    body += *piece;
  }
}

}  // namespace corvantix::platform
