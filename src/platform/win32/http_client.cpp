// The HTTP port on Windows: WinHTTP in its synchronous mode, redirects never followed.
// WinHTTP limits single steps only, so a watchdog closes the request handle when the
// whole exchange's deadline passes; a blocked call then returns with an error.
#include <windows.h>
// After windows.h, which they build on.
#include <wincrypt.h>
#include <winhttp.h>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/text.h"
#include "platform/http.h"
#include "platform/http_client_of.h"
#include "platform/win32/os_error.h"
#include "platform/win32/wide.h"

namespace corvantix::platform {

namespace {

// Sole owner of a WinHTTP session or connection handle. Copying is disabled because two owners
// would close the same handle twice.
class InternetHandle {
 public:
  InternetHandle() = default;
  explicit InternetHandle(HINTERNET h) : h_(h) {}
  ~InternetHandle() { reset(); }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  HINTERNET get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset(HINTERNET h = nullptr) {
    if (h_ != nullptr) WinHttpCloseHandle(h_);
    h_ = h;
  }

 private:
  HINTERNET h_ = nullptr;
};

// WinHTTP's own messages are stored in winhttp.dll and not in the system's table, so that module
// is asked first. If it has no text, os_error_text supplies one with the same kind of suffix.
std::string winhttp_error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
      GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (length > 0 && buffer != nullptr) message = trim_unicode(win32::from_wide({buffer, length}));
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes Windows allocate the text, which has to be released with
  // LocalFree.
  if (buffer != nullptr) LocalFree(buffer);
  if (message.empty()) return win32::os_error_text(code);
  return message + " (os error " + std::to_string(code) + ")";
}

struct CertContext {
  PCCERT_CONTEXT cert = nullptr;
  CertContext() = default;
  explicit CertContext(PCCERT_CONTEXT c) : cert(c) {}
  ~CertContext() {
    if (cert != nullptr) CertFreeCertificateContext(cert);
  }
  CertContext(const CertContext&) = delete;
  CertContext& operator=(const CertContext&) = delete;
};

// Decodes in two calls, the first only to learn the size. The text needs its BEGIN and END lines,
// since CRYPT_STRING_BASE64HEADER rejects bare base64. Returns null on any failure; otherwise the
// caller must free the context.
PCCERT_CONTEXT certificate_from_pem(const std::string& pem) {
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            nullptr, &size, nullptr, nullptr)) {
    return nullptr;
  }
  std::string der(size, '\0');
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr)) {
    return nullptr;
  }
  return CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                      reinterpret_cast<const BYTE*>(der.data()), size);
}

// One request and its response. start() must succeed before status(), header() and read() mean
// anything, while cancel() may come from another thread. The watchdog started by start() runs
// until destruction, so the deadline covers reading the body too.
class WinHttpExchange final : public HttpExchange {
 public:
  // Setting finished_ under the mutex means the watchdog either sees it before it waits or is
  // woken by the notify. It is joined before any handle or member goes away, and then the handles
  // are closed from child to parent: request, connection, session.
  ~WinHttpExchange() override {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    wake_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
    close_request();
    connect_.reset();
    session_.reset();
  }

  Status start(const HttpRequest& request, const HttpClientOptions& options) {
    deadline_ms_ = request.deadline.count();
    // Taken from the steady clock, so a change of the system time does not move the deadline.
    const auto end = std::chrono::steady_clock::now() + request.deadline;
    watchdog_ = std::thread([this, end] {
      std::unique_lock lock(mutex_);
      // wait_until returns the predicate's value, so this branch is taken only when the time is up
      // and finished_ is still false. The lock is held again at that point, which is why the
      // _locked form is called: close_request() would lock the mutex a second time.
      if (!wake_.wait_until(lock, end, [this] { return finished_; })) {
        expired_ = true;
        close_request_locked();
      }
    });

    std::wstring agent;
    std::wstring extra_headers;
    for (const auto& [name, value] : request.headers) {
      // WinHTTP takes the agent when the session is opened, so it is kept out of the extra
      // headers, where it would be given twice.
      if (eq_ignore_ascii_case(name, "User-Agent")) {
        agent = win32::to_wide(value);
      } else {
        extra_headers += win32::to_wide(name + ": " + value + "\r\n");
      }
    }
    session_.reset(WinHttpOpen(agent.empty() ? nullptr : agent.c_str(),
                               WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session_) return failure();
    // Resolving, sending and receiving may each use up to the whole deadline, and connecting has
    // its own limit. Only the watchdog bounds their sum.
    const int limit = static_cast<int>(request.deadline.count());
    WinHttpSetTimeouts(session_.get(), limit, static_cast<int>(request.connect_timeout.count()),
                       limit, limit);

    std::wstring url = win32::to_wide(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    // A length of -1 with a null pointer asks WinHttpCrackUrl to point into url instead of
    // copying. The parts are therefore not null-terminated, and url must stay alive and unchanged
    // while they are used.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
      return make_error("not a valid address: " + request.url);
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The query comes back apart from the path and has to be joined to it again: "/a" and "?b=1"
    // become "/a?b=1".
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    connect_.reset(WinHttpConnect(session_.get(), host.c_str(), parts.nPort, 0));
    if (!connect_) return failure();
    const std::wstring method = win32::to_wide(request.method);
    HINTERNET opened = WinHttpOpenRequest(connect_.get(), method.c_str(), path.c_str(), nullptr,
                                          WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                          secure ? WINHTTP_FLAG_SECURE : 0);
    {
      // From here on the watchdog and cancel() can close the handle. The calls below use the local
      // copy without the lock, because a blocking call made under it would keep both of them out.
      std::lock_guard lock(mutex_);
      request_ = opened;
    }
    if (opened == nullptr) return failure();
    // A 3xx answer therefore reaches the caller with its own status and headers.
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(opened, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof(never));

    CertContext extra_root;
    // A plain http request ignores the extra root. For https a non-null extra_root.cert also tells
    // the code after the send that the issuer must be checked.
    if (secure && !options.extra_root_pem.empty()) {
      extra_root.cert = certificate_from_pem(options.extra_root_pem);
      if (extra_root.cert == nullptr)
        return make_error("the extra root certificate cannot be read");
      // The chain's root is checked below, against the one extra root alone.
      DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
      WinHttpSetOption(opened, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof(flags));
    }

    // The header length of -1 makes WinHTTP measure the null-terminated text. The total body size
    // is announced here although the body itself is written later.
    if (!WinHttpSendRequest(
            opened, extra_headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : extra_headers.c_str(),
            static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0,
            static_cast<DWORD>(request.body.size()), 0)) {
      return failure();
    }
    // The server's certificate can be read only once the send has set up the connection. The check
    // stands before the write so that the body is not sent to a server that fails it.
    if (extra_root.cert != nullptr) {
      if (Status trusted = check_issued_by(opened, extra_root.cert); !trusted) return trusted;
    }
    if (!request.body.empty()) {
      DWORD written = 0;
      if (!WinHttpWriteData(opened, request.body.data(), static_cast<DWORD>(request.body.size()),
                            &written)) {
        return failure();
      }
    }
    if (!WinHttpReceiveResponse(opened, nullptr)) return failure();

    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(opened, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
      return failure();
    }
    status_ = static_cast<int>(status);
    read_headers(opened);
    expected_.reset();
    received_ = 0;
    // These answers have no body, yet a 304 may announce the length of the full resource. Without
    // the exception, read() would take its immediate end for a broken transfer.
    if (status_ != 204 && status_ != 304) {
      if (std::optional<std::string> length = header("Content-Length")) {
        std::uint64_t value = 0;
        const std::string_view text = trim_ascii(*length);
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole value must be one number that fits 64 bits. "120" is accepted; "120, 120",
        // "12x" or an overflowing number leaves expected_ empty, and read() then does no length
        // check.
        if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) {
          expected_ = value;
        }
      }
    }
    return Status::success();
  }

  int status() const override { return status_; }

  // Names match without regard to case, and of repeated headers only the first value is returned.
  std::optional<std::string> header(std::string_view name) const override {
    for (const auto& [key, value] : headers_) {
      if (eq_ignore_ascii_case(key, name)) return value;
    }
    return std::nullopt;
  }

  // Returns at most max bytes; for a non-zero max, an empty string marks the end of the body. The
  // handle is copied under the mutex and the read made without it, so that the watchdog or
  // cancel() can close the request during a blocked read.
  Result<std::string> read(std::size_t max) override {
    HINTERNET request = nullptr;
    {
      std::lock_guard lock(mutex_);
      request = request_;
    }
    if (request == nullptr) return failure();
    std::string out(max, '\0');
    DWORD got = 0;
    if (!WinHttpReadData(request, out.data(), static_cast<DWORD>(max), &got)) {
      return failure();
    }
    out.resize(got);
    received_ += got;
    // WinHTTP (Wine's among them) may end a body the server cut short as if it were whole:
    // the end of a body shorter than its announced length is the transfer's failure.
    if (got == 0 && max > 0 && expected_ && received_ < *expected_) {
      // If 1000 bytes were announced and the body ends at 600, the text says "after 600 of 1000
      // bytes".
      return make_error("the connection closed after " + std::to_string(received_) + " of " +
                        std::to_string(*expected_) + " bytes");
    }
    return out;
  }

  // The flag is set under the same lock as the close, so the call that the close interrupts finds
  // it in failure() and reports a cancellation.
  void cancel() override {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    close_request_locked();
  }

 private:
  // Requires the root's subject to be the certificate's issuer name and the root's key to verify
  // its signature. Only a direct issue passes: a certificate signed by an intermediate is refused.
  Status check_issued_by(HINTERNET request, PCCERT_CONTEXT root) {
    PCCERT_CONTEXT server = nullptr;
    DWORD size = sizeof(server);
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &server, &size) ||
        server == nullptr) {
      return make_error("the server's certificate cannot be read");
    }
    // The query hands over a context the caller must free; this holder does so on each return
    // below.
    CertContext held(server);
    const bool named = CertCompareCertificateName(X509_ASN_ENCODING, &server->pCertInfo->Issuer,
                                                  &root->pCertInfo->Subject);
    const bool signed_by = CryptVerifyCertificateSignatureEx(
        0, X509_ASN_ENCODING, CRYPT_VERIFY_CERT_SIGN_SUBJECT_CERT,
        const_cast<CERT_CONTEXT*>(server), CRYPT_VERIFY_CERT_SIGN_ISSUER_CERT,
        const_cast<CERT_CONTEXT*>(root), 0, nullptr);
    if (!named || !signed_by) return make_error("the server's certificate is not trusted");
    return Status::success();
  }

  // The first query is expected to fail and only reports the size needed, in bytes. If the headers
  // cannot be fetched, headers_ stays empty and start() still succeeds.
  void read_headers(HINTERNET request) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                        nullptr, &size, WINHTTP_NO_HEADER_INDEX);
    if (size == 0) return;
    // Converts bytes to characters with one to spare: 200 bytes give 101. After the second query,
    // size no longer counts the terminator, so the resize below leaves only the text.
    std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                             raw.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
      return;
    }
    raw.resize(size / sizeof(wchar_t));
    bool first = true;  // the status line
    for (const std::string& line : split_collect(win32::from_wide(raw), '\n')) {
      const std::string_view text = trim_ascii(line);
      if (first || text.empty()) {
        first = false;
        continue;
      }
      // Only the first colon separates, so a value such as "10:30" keeps its own. Lines without a
      // colon are dropped.
      const std::size_t colon = text.find(':');
      if (colon == std::string_view::npos) continue;
      headers_.emplace_back(std::string(trim_ascii(text.substr(0, colon))),
                            std::string(trim_ascii(text.substr(colon + 1))));
    }
  }

  // The error of the call that just failed, or why the request was closed under it.
  Error failure() {
    // Read before anything else, since a later call could overwrite the thread's last error. When
    // the deadline passed and a cancel came as well, the deadline is reported.
    const DWORD code = GetLastError();
    std::lock_guard lock(mutex_);
    if (expired_) {
      return make_error("the request took longer than " + std::to_string(deadline_ms_) + " ms");
    }
    if (cancelled_) return make_error("the request was cancelled");
    return make_error(winhttp_error_text(code));
  }

  void close_request() {
    std::lock_guard lock(mutex_);
    close_request_locked();
  }

  // The caller must hold mutex_. Clearing request_ makes a repeated call do nothing, so the
  // watchdog, cancel() and the destructor can come in any order without closing the handle twice.
  void close_request_locked() {
    if (request_ != nullptr) WinHttpCloseHandle(request_);
    request_ = nullptr;
  }

  InternetHandle session_;
  InternetHandle connect_;
  // Guards request_, finished_, expired_ and cancelled_, the fields shared with the watchdog and
  // with a thread that cancels.
  std::mutex mutex_;
  std::condition_variable wake_;
  HINTERNET request_ = nullptr;  // under mutex_
  bool finished_ = false;
  bool expired_ = false;
  bool cancelled_ = false;
  long long deadline_ms_ = 0;
  std::thread watchdog_;
  int status_ = 0;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::optional<std::uint64_t> expected_;  // the announced Content-Length
  std::uint64_t received_ = 0;
};

}  // namespace

std::unique_ptr<HttpClient> make_http_client(HttpClientOptions options) {
  return std::make_unique<HttpClientOf<WinHttpExchange>>(std::move(options));
}

}  // namespace corvantix::platform
