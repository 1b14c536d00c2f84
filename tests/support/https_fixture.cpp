/*
 * Connects tests to one HTTPS server per test process and, apart from the requests themselves,
 * talks to it through files in its state folder. `get` finds or starts the server, waits for its
 * port file and then builds the object, which reads ports and certificate once. After that `serve`
 * writes the files behind a path, the test sends its request, and `last_request` reads the record
 * left next to them.
 */
#include "support/https_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "core/text.h"
#include "core/winpath.h"
#include "platform/context.h"
#include "platform/http.h"

namespace corvantix::testing {

namespace {

// A host path as a Windows path: "Z:" is the host's root on Linux and under Wine.
std::string windows_path(std::string host) {
  for (char& c : host) {
    if (c == '/') c = '\\';
  }
  return "Z:" + host;
}

std::string read_or_empty(const std::string& path) {
  Result<std::string> text = platform::system_context().fs->read_file(path);
  return text ? *text : std::string();
}

}  // namespace

HttpsFixture::HttpsFixture(std::string state) : state_(std::move(state)) {
  // Trimmed because a line break at the end of the file would otherwise end up inside every URL.
  port_ = std::string(trim_ascii(read_or_empty(winpath::join(state_, "port"))));
  plain_port_ = std::string(trim_ascii(read_or_empty(winpath::join(state_, "plain_port"))));
  ca_pem_ = read_or_empty(winpath::join(state_, "ca.pem"));
}

HttpsFixture* HttpsFixture::get(std::string& why) {
  static std::mutex mutex;
  static std::unique_ptr<HttpsFixture> server;
  static std::string failure;
  std::lock_guard lock(mutex);
  if (server) return server.get();
  // A recorded failure holds for the whole process, so later tests skip at once instead of waiting
  // up to 60 seconds each.
  if (!failure.empty()) {
    why = failure;
    return nullptr;
  }
  std::string host_state;
  if (const char* given = std::getenv("CORVANTIX_TEST_HTTPS_STATE")) {
    host_state = given;
  } else {
    host_state = start_https_fixture(failure);
    if (host_state.empty()) {
      why = failure;
      return nullptr;
    }
  }
  const std::string state = windows_path(host_state);
  // Guards a hang only: the server writes its port last, once it listens.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!platform::system_context().fs->exists(winpath::join(state, "port"))) {
    if (std::chrono::steady_clock::now() > give_up) {
      failure = "the HTTPS fixture server did not start in " + host_state;
      why = failure;
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  server.reset(new HttpsFixture(state));
  return server.get();
}

std::string HttpsFixture::unique_path(const std::string& name) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  // The counter separates paths within this process; the clock ticks separate them from those of
  // another process using the same server. A third call might give `/3-81254/name`.
  return "/" + std::to_string(++next_) + "-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "/" + name;
}

std::string HttpsFixture::route_file(const std::string& path) const {
  // Drops the leading slash, so `/3-81254/a` becomes `3-81254/a` below `routes`. An empty path
  // would make `substr` throw.
  return winpath::join(winpath::join(state_, "routes"), path.substr(1));
}

void HttpsFixture::serve(const std::string& path, const std::string& body,
                         const std::string& meta) {
  platform::Context& ctx = platform::system_context();
  const std::string file = route_file(path);
  // A failed assertion returns from this function only: the test is marked as failed, but its next
  // line still runs.
  ASSERT_TRUE(ctx.fs->create_directories(winpath::parent(file)).ok());
  ASSERT_TRUE(ctx.fs->write_file(file, body).ok());
  if (!meta.empty()) {
    ASSERT_TRUE(ctx.fs->write_file(file + ".meta", meta).ok());
  }
}

bool HttpsFixture::tls_usable(std::string& why) {
  if (!tls_failure_) {
    const std::string path = unique_path("probe");
    serve(path, "ok");
    platform::HttpRequest request;
    request.url = url(path);
    auto exchange = platform::make_http_client({ca_pem_})->send(request);
    // A completed exchange counts as usable whatever its HTTP status, since only the connection is
    // in question.
    tls_failure_ = exchange ? std::string() : exchange.error();
  }
  why = *tls_failure_;
  return tls_failure_->empty();
}

std::string HttpsFixture::last_request(const std::string& path) const {
  return read_or_empty(route_file(path) + ".request");
}

}  // namespace corvantix::testing
