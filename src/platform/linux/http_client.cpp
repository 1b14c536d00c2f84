// The HTTP port on Linux: libcurl's multi interface driven by the reader itself, so the
// body arrives piece by piece on the caller's thread and a cancel from another thread
// wakes a blocked read.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "platform/http.h"
#include "platform/http_client_of.h"

namespace corvantix::platform {

namespace {

// Body bytes held back before libcurl is asked to pause the transfer.
constexpr std::size_t kHeldBodyLimit = 1024 * 1024;

// The four-iterator std::equal fails on unequal lengths, so a mere prefix never matches; folding
// by hand keeps the result independent of the locale.
bool same_ascii_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// Line ends go as well as blanks, so the "\r\n" that closes a header block becomes empty, which is
// what on_header tests for.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// libcurl's global setup has to precede the first handle, and call_once keeps clients made on
// several threads from running it twice.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Carries one request. start() pumps until the final headers are in and read() goes on with the
// same pump, so no background thread exists and the transfer advances while the caller is inside
// one of them. libcurl holds pointers to this object and to error_, hence no copying.
class CurlExchange final : public HttpExchange {
 public:
  CurlExchange() : multi_(curl_multi_init()), easy_(curl_easy_init()) { error_[0] = '\0'; }

  // The easy handle must leave the multi handle before either is cleaned up, and the header list
  // goes last because libcurl uses it without copying it.
  ~CurlExchange() override {
    if (added_) curl_multi_remove_handle(multi_, easy_);
    curl_easy_cleanup(easy_);
    curl_multi_cleanup(multi_);
    curl_slist_free_all(headers_);
  }

  CurlExchange(const CurlExchange&) = delete;
  CurlExchange& operator=(const CurlExchange&) = delete;

  Status start(const HttpRequest& request, const HttpClientOptions& options) {
    if (multi_ == nullptr || easy_ == nullptr) return make_error("libcurl cannot be started");
    bool accept_given = false;
    for (const auto& [name, value] : request.headers) {
      if (same_ascii_case(name, "Accept")) accept_given = true;
      headers_ = curl_slist_append(headers_, (name + ": " + value).c_str());
    }
    // libcurl's own defaults would add headers the caller did not ask for.
    if (!accept_given) headers_ = curl_slist_append(headers_, "Accept:");
    // An entry with nothing after the colon removes that header. Otherwise libcurl may send
    // "Expect: 100-continue" with a larger POST and wait for the server's answer before sending
    // the body.
    headers_ = curl_slist_append(headers_, "Expect:");

    curl_easy_setopt(easy_, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is handed to the caller as an ordinary 3xx response.
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_NOPROXY, "127.0.0.1");
    // This limit spans the whole transfer, including time the caller spends between reads.
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(request.deadline.count()));
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.connect_timeout.count()));
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlExchange::on_header);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlExchange::on_body);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    if (request.method == "POST") {
      curl_easy_setopt(easy_, CURLOPT_POST, 1L);
      // The size must be set before COPYPOSTFIELDS, which copies that many bytes at once; without
      // it the copy would stop at the first NUL in the body.
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    }
    if (!options.extra_root_pem.empty()) {
      curl_blob blob{const_cast<char*>(options.extra_root_pem.data()),
                     options.extra_root_pem.size(), CURL_BLOB_COPY};
      curl_easy_setopt(easy_, CURLOPT_CAINFO_BLOB, &blob);
    }
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
      return make_error("libcurl cannot start the request");
    }
    added_ = true;
    // The round that completes the headers may also deliver body bytes; they wait in held_ for the
    // first read.
    while (!headers_complete_ && !done_) {
      if (Status s = pump(); !s) return s;
    }
    // Once the headers are in, a transfer that ended badly is the body's failure: its
    // bytes so far and then the error go to `read`, as a body cut short on Windows does.
    if (done_ && result_ != CURLE_OK && !headers_complete_) return make_error(description());
    long code = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    status_ = static_cast<int>(code);
    return Status::success();
  }

  int status() const override { return status_; }

  std::optional<std::string> header(std::string_view name) const override {
    for (const auto& [key, value] : response_headers_) {
      if (same_ascii_case(key, name)) return value;
    }
    return std::nullopt;
  }

  // Pumps only while nothing is held, then gives at most `max` bytes: with 10 held and a max of 4,
  // successive calls return 4, 4 and 2. Held bytes come out before a transfer error is reported,
  // but a cancel overrides them. After the last byte of a good transfer the result is an empty
  // string.
  Result<std::string> read(std::size_t max) override {
    while (held_.size() == offset_ && !done_) {
      if (paused_) {
        // Cleared before the call because curl_easy_pause may run on_body at once, and that may
        // set the flag again.
        paused_ = false;
        curl_easy_pause(easy_, CURLPAUSE_CONT);
      }
      if (Status s = pump(); !s) return make_error(s.error());
    }
    if (cancelled_) return make_error("the request was cancelled");
    if (held_.size() > offset_) {
      const std::size_t n = std::min(max, held_.size() - offset_);
      std::string piece = held_.substr(offset_, n);
      offset_ += n;
      if (offset_ == held_.size()) {
        held_.clear();
        offset_ = 0;
      }
      return piece;
    }
    if (result_ != CURLE_OK) return make_error(description());
    return std::string();
  }

  // Runs on another thread than the reader. The flag is set before the wakeup so that the woken
  // pump finds it on its next round; curl_multi_wakeup is the multi call libcurl allows from any
  // thread.
  void cancel() override {
    cancelled_ = true;
    curl_multi_wakeup(multi_);
  }

 private:
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto& me = *static_cast<CurlExchange*>(self);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
      // A new response (after an interim 1xx one): its headers replace the earlier ones.
      me.response_headers_.clear();
      // In "HTTP/1.1 100 Continue" the text after the first space starts with "1", so the blank
      // line ending that block does not complete the headers; a "200" block does.
      const std::size_t space = line.find(' ');
      me.interim_ = space != std::string_view::npos && line.substr(space + 1).starts_with("1");
    } else if (trimmed(line).empty()) {
      if (!me.interim_) me.headers_complete_ = true;
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      me.response_headers_.emplace_back(std::string(trimmed(line.substr(0, colon))),
                                        std::string(trimmed(line.substr(colon + 1))));
    }
    return size * count;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto& me = *static_cast<CurlExchange*>(self);
    // Tested before appending, so held_ can pass the limit by one delivery. On a pause libcurl
    // keeps this piece and delivers it again after read() resumes the transfer, so nothing is
    // lost.
    if (me.held_.size() - me.offset_ >= kHeldBodyLimit) {
      me.paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    me.held_.append(data, size * count);
    return size * count;
  }

  // One round of transfer work, or a short wait for the socket.
  Status pump() {
    if (cancelled_) {
      done_ = true;
      return make_error("the request was cancelled");
    }
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK) {
      done_ = true;
      result_ = CURLE_FAILED_INIT;
      return make_error("libcurl failed");
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg == CURLMSG_DONE) {
        done_ = true;
        result_ = message->data.result;
      }
    }
    // With no transfer running there is nothing left to wait for; without this the loops in
    // start() and read() would keep spinning.
    if (!done_ && running == 0) {
      done_ = true;
    }
    if (!done_ && !headers_complete_) {
      curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
    } else if (!done_ && held_.size() == offset_) {
      curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
    }
    return Status::success();
  }

  std::string description() const {
    std::string text = curl_easy_strerror(result_);
    if (error_[0] != '\0') text += std::string(": ") + error_;
    return text;
  }

  CURLM* multi_;
  CURL* easy_;
  curl_slist* headers_ = nullptr;
  bool added_ = false;
  char error_[CURL_ERROR_SIZE];
  std::vector<std::pair<std::string, std::string>> response_headers_;
  bool interim_ = false;
  bool headers_complete_ = false;
  bool done_ = false;
  bool paused_ = false;
  CURLcode result_ = CURLE_OK;
  int status_ = 0;
  // Unread bytes run from offset_ to the end; advancing the offset avoids shifting the rest down
  // on every small read.
  std::string held_;
  std::size_t offset_ = 0;
  std::atomic<bool> cancelled_{false};
};

}  // namespace

std::unique_ptr<HttpClient> make_http_client(HttpClientOptions options) {
  global_init();
  return std::make_unique<HttpClientOf<CurlExchange>>(std::move(options));
}

}  // namespace corvantix::platform
