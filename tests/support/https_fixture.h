#pragma once
// The run's HTTPS fixture server (tests/tools/https_fixture.py) on 127.0.0.1, with a
// CA made for this run. On Linux the first test that needs it starts it; under Wine the
// test script starts it on the Linux side and names its folder in
// CORVANTIX_TEST_HTTPS_STATE. Tests serve files under paths of their own.
#include <optional>
#include <string>

namespace corvantix::testing {

class HttpsFixture {
 public:
  // The server, or null with the reason in `why` (a test then skips).
  static HttpsFixture* get(std::string& why);

  // "https://127.0.0.1:<port>" + path.
  std::string url(const std::string& path) const { return "https://" + host() + path; }
  std::string plain_url(const std::string& path) const {
    return "http://127.0.0.1:" + plain_port_ + path;
  }
  // "127.0.0.1:<port>", the host part of every address it serves.
  std::string host() const { return "127.0.0.1:" + port_; }
  // The run's CA certificate (PEM).
  const std::string& ca_pem() const { return ca_pem_; }

  // A path no other test uses: "/<n>/<name>".
  std::string unique_path(const std::string& name);
  // Answers `path` with `body`, changed by `meta` (JSON, see the server's description:
  // status, headers, size, piece, delay_ms) when not empty.
  void serve(const std::string& path, const std::string& body, const std::string& meta = "");
  // Whether a client that trusts the run's CA completes an HTTPS exchange with the
  // server; otherwise why not. Asked once.
  bool tls_usable(std::string& why);
  // The last request for `path` as the server recorded it (JSON), empty when none.
  std::string last_request(const std::string& path) const;

 private:
  explicit HttpsFixture(std::string state);
  std::string route_file(const std::string& path) const;

  std::string state_;  // the server's folder, as a Windows path
  std::string port_, plain_port_, ca_pem_;
  int next_ = 0;
  std::optional<std::string> tls_failure_;  // set once asked: empty when usable
};

// Starts the server with its state in a new folder and returns that folder's host path,
// or empty with the reason (platform part: tests/platform/*/https_fixture_start.cpp).
std::string start_https_fixture(std::string& why);

}  // namespace corvantix::testing
