#pragma once
// HTTP client port: one request per exchange, HTTPS with the system's root certificates
// (plain HTTP only to 127.0.0.1), no redirect followed (the caller decides about every
// hop), a limit on the connection attempt and one deadline for the whole exchange, the
// body read in pieces. libcurl on Linux, WinHTTP on Windows.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace corvantix::platform {

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  // Sent as given, in this order; nothing else is added but what the protocol needs.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // POST only
  std::chrono::milliseconds connect_timeout{30000};
  // Name resolution, connection, request and the whole response body together.
  std::chrono::milliseconds deadline{10000};
};

// One response on its way in. Reads block until data, the end or a failure arrives.
class HttpExchange {
 public:
  virtual ~HttpExchange() = default;
  virtual int status() const = 0;
  // The first response header of that name (compared without regard to ASCII case).
  virtual std::optional<std::string> header(std::string_view name) const = 0;
  // Up to `max` bytes of the body; an empty text at its end. A failure (the deadline
  // included) is an error text, and so is every read after a cancel.
  virtual Result<std::string> read(std::size_t max) = 0;
  // From any thread: ends the exchange; a blocked read returns with an error.
  virtual void cancel() = 0;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Connects, sends the request and waits for the status and headers. A status of 400
  // or above is not a failure here; a refused address, a failed connection, TLS or the
  // deadline are (the client's own description).
  virtual Result<std::unique_ptr<HttpExchange>> send(const HttpRequest& request) const = 0;
};

struct HttpClientOptions {
  // One more trusted root certificate (PEM) besides the system's. Tests only: the
  // product never sets it.
  std::string extra_root_pem;
};

std::unique_ptr<HttpClient> make_http_client(HttpClientOptions options = {});

// Whether the port will speak to this address at all: "https://" and any host, or
// "http://" to 127.0.0.1 only (scheme and host in any letter case). Otherwise the
// refusal text.
Status check_http_address(std::string_view url);

// The body whole, for small answers: more than `limit` bytes is an error.
Result<std::string> read_http_body(HttpExchange& exchange, std::size_t limit);

}  // namespace corvantix::platform
