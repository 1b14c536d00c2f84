#pragma once
// One updater GET with its redirects followed by hand: at most five, each hop checked
// against the allowed hosts before it is asked, all of them within one deadline.
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "platform/http.h"

namespace corvantix::update {

inline constexpr int kMaxRedirects = 5;

struct FetchRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds deadline{10000};
  std::chrono::milliseconds connect_timeout{30000};
  const std::vector<std::string>* allowed_hosts = nullptr;  // for every redirect hop
};

struct Fetched {
  std::string url;  // the address that answered
  std::unique_ptr<platform::HttpExchange> exchange;
};

// The first response that is not a redirect, whatever its status; a failed exchange,
// a refused hop or a sixth redirect is the error text.
Result<Fetched> fetch_following_redirects(const platform::HttpClient& client,
                                          const FetchRequest& request);

// The address a redirect's Location names, read against the address that sent it.
std::string resolve_location(const std::string& base, const std::string& location);

// "<address>: status code <n>".
std::string status_failure(const Fetched& fetched);

}  // namespace corvantix::update
