#pragma once
// The little HTTP/1.1 the test host speaks: one GET per connection, answered and
// closed (or switched to a WebSocket).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace corvantix::testhost {

// A request head larger than this is refused without reading on.
inline constexpr std::size_t kMaxRequestHead = 16 * 1024;

struct HttpRequest {
  std::string method;
  std::string path;                                          // the target before any "?"
  std::string query;                                         // after the "?", without it
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case

  // The first header of that name (given in lower case), its value trimmed.
  const std::string* header(std::string_view lower_name) const;
};

// The size of the head (up to and with the blank line) once `bytes` holds all of it;
// empty while more is needed.
std::optional<std::size_t> http_head_size(std::string_view bytes);

// Reads a request head (request line and header lines, CRLF or LF line ends).
Result<HttpRequest> parse_http_request(std::string_view head);

// The value of `name` in an "a=1&b=2" query, taken as it stands (no decoding).
std::optional<std::string> query_value(std::string_view query, std::string_view name);

// The value of cookie `name` in the request's Cookie headers.
std::optional<std::string> cookie_value(const HttpRequest& request, std::string_view name);

// Whether a comma-separated header value (Connection: keep-alive, Upgrade) holds
// `token`, compared without regard to ASCII case.
bool header_has_token(std::string_view value, std::string_view token);

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The response as sent. Every status but 101 gets Content-Length and "Connection:
// close", since the host answers one request per connection.
std::string format_http_response(const HttpResponse& response);

}  // namespace corvantix::testhost
