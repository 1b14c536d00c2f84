/*
 * Loops over send, status, Location and the next address until a response is final. That response
 * is handed over with its body unread, and the caller owns the exchange. Statuses such as 404 come
 * back as a Fetched and not as an error, so callers test the status themselves and can word it
 * with status_failure.
 */
#include "update/update_fetch.h"

#include "update/allowed_hosts.h"

namespace corvantix::update {

namespace {

bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::string resolve_location(const std::string& base, const std::string& location) {
  if (location.find("://") != std::string::npos) return location;
  const std::size_t scheme_end = base.find("://");
  const std::size_t authority = scheme_end == std::string::npos ? 0 : scheme_end + 3;
  if (location.starts_with("//")) return base.substr(0, authority - 2) + location;
  const std::size_t path = base.find_first_of("/?#", authority);
  const std::string origin = base.substr(0, path);
  if (location.starts_with("/")) return origin + location;
  std::string folder = path == std::string::npos ? "/" : base.substr(path);
  // The query goes before the last "/" is sought, since it may contain slashes itself. From
  // "/rel/latest.json?x=1", the location "app.msi" becomes "/rel/app.msi".
  folder = folder.substr(0, folder.find_first_of("?#"));
  folder = folder.substr(0, folder.rfind('/') + 1);
  return origin + folder + location;
}

Result<Fetched> fetch_following_redirects(const platform::HttpClient& client,
                                          const FetchRequest& request) {
  // The end is fixed once, on a clock that system time changes do not move. With 10000 ms allowed
  // and 4000 spent on the first hop, the second gets 6000.
  const auto end = std::chrono::steady_clock::now() + request.deadline;
  std::string url = request.url;
  for (int hop = 0;; ++hop) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return make_error("the request took longer than " + std::to_string(request.deadline.count()) +
                        " ms");
    }
    platform::HttpRequest http;
    http.url = url;
    http.headers = request.headers;
    http.deadline = left;
    http.connect_timeout = request.connect_timeout;
    Result<std::unique_ptr<platform::HttpExchange>> exchange = client.send(http);
    if (!exchange) return std::move(exchange).take_error();
    const int status = (*exchange)->status();
    const std::optional<std::string> location = (*exchange)->header("Location");
    // A redirect status without a Location leads nowhere, so it counts as the final response.
    if (!is_redirect(status) || !location) return Fetched{url, std::move(*exchange)};
    // Counting starts at 0, so up to six requests are sent, and a redirect in the sixth answer is
    // refused.
    if (hop == kMaxRedirects) {
      return make_error("too many redirects (more than " + std::to_string(kMaxRedirects) + ")");
    }
    const std::string next = resolve_location(url, *location);
    if (request.allowed_hosts != nullptr &&
        !is_allowed_download_url(next, *request.allowed_hosts)) {
      return make_error("redirect to a host that is not allowed: " + next);
    }
    url = next;
  }
}

std::string status_failure(const Fetched& fetched) {
  return fetched.url + ": status code " + std::to_string(fetched.exchange->status());
}

}  // namespace corvantix::update
