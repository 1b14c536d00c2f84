#pragma once
// The client both systems' HTTP ports share: the address and method checks, then one
// exchange of the system's kind (`Exchange::start(request, options)` sends the request
// and waits for the status and headers).
#include <memory>
#include <utility>

#include "platform/http.h"

namespace corvantix::platform {

template <class Exchange>
class HttpClientOf final : public HttpClient {
 public:
  explicit HttpClientOf(HttpClientOptions options) : options_(std::move(options)) {}

  Result<std::unique_ptr<HttpExchange>> send(const HttpRequest& request) const override {
    if (Status allowed = check_http_address(request.url); !allowed) {
      return make_error(allowed.error());
    }
    if (request.method != "GET" && request.method != "POST") {
      return make_error("unsupported HTTP method: " + request.method);
    }
    auto exchange = std::make_unique<Exchange>();
    if (Status started = exchange->start(request, options_); !started) {
      return make_error(started.error());
    }
    return std::unique_ptr<HttpExchange>(std::move(exchange));
  }

 private:
  HttpClientOptions options_;
};

}  // namespace corvantix::platform
