// The HTTP port against the run's HTTPS fixture server: what it sends, what it hands
// back, and what it refuses (an untrusted server, plain HTTP off the loopback address,
// a body slower than the deadline). The same tests run under Wine with WinHTTP.
#include <gtest/gtest.h>

#include <thread>

#include "platform/http.h"
#include "support/https_fixture.h"

namespace corvantix::platform {
namespace {

// Each test gets its own client but talks to a server obtained through HttpsFixture::get. SetUp
// settles once per test whether TLS reaches that server, and url() then picks the scheme. Tests
// that need a certain scheme call the server's url() or plain_url() directly instead.
class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    server_ = testing::HttpsFixture::get(why);
    // Skipping in SetUp also keeps the test body from running, so no test meets the null server_
    // or the client_ that was not made.
    if (server_ == nullptr) GTEST_SKIP() << why;
    client_ = make_http_client({server_->ca_pem()});
    secure_ = server_->tls_usable(tls_why_);
#ifndef _WIN32
    // Off Windows the fallback to plain HTTP in url() must not be taken, or a broken TLS setup
    // would pass unnoticed.
    ASSERT_TRUE(secure_) << tls_why_;
#endif
  }

  // HTTPS, or plain HTTP to 127.0.0.1 where the platform's TLS cannot reach the server
  // (Wine's schannel), so the exchange itself is still tested there.
  std::string url(const std::string& path) const {
    return secure_ ? server_->url(path) : server_->plain_url(path);
  }

  // Returns the bare Result, so a test can tell a request that failed from an answer with an error
  // status. The deadline stands for the whole exchange, reading the body included.
  Result<std::unique_ptr<HttpExchange>> get(
      const std::string& url, std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    HttpRequest request;
    request.url = url;
    request.deadline = deadline;
    return client_->send(request);
  }

  // The fixture only borrows this pointer and never deletes it.
  testing::HttpsFixture* server_ = nullptr;
  std::unique_ptr<HttpClient> client_;
  bool secure_ = false;
  std::string tls_why_;
};

TEST_F(HttpClientTest, SendsOnlyTheGivenHeadersAndReadsTheBodyInPieces) {
  // The path is the key for both serve() and last_request(), so one of its own keeps this test's
  // answer and recorded request apart from those of other tests.
  const std::string path = server_->unique_path("latest.json");
  // At 65536 bytes at most per read, 200000 bytes need at least four reads, so the loop below
  // really has to join pieces.
  const std::string body(200000, 'b');
  server_->serve(path, body, R"({"headers": {"X-Answer": "42"}})");
  HttpRequest request;
  request.url = url(path);
  request.headers = {{"User-Agent", "corvantix-updater/0.5.1"}, {"Accept", "application/json"}};
  auto exchange = client_->send(request);
  ASSERT_TRUE(exchange.ok()) << exchange.error();
  EXPECT_EQ((*exchange)->status(), 200);
  // The server sends X-Answer; asking for it in lower case checks that the lookup ignores case.
  EXPECT_EQ((*exchange)->header("x-answer"), "42");
  std::string got;
  for (;;) {
    Result<std::string> piece = (*exchange)->read(65536);
    ASSERT_TRUE(piece.ok()) << piece.error();
    // A successful but empty piece marks the end of the body; a failure has already stopped the
    // test on the line above.
    if (piece->empty()) break;
    EXPECT_LE(piece->size(), 65536u);
    got += *piece;
  }
  EXPECT_EQ(got, body);

  const std::string seen = server_->last_request(path);
  // The server's record is JSON text with each header as a name and value pair, so the match
  // includes the quotes and the space after the comma.
  EXPECT_NE(seen.find(R"(["User-Agent", "corvantix-updater/0.5.1"])"), std::string::npos) << seen;
  EXPECT_NE(seen.find(R"(["Accept", "application/json"])"), std::string::npos) << seen;
  // Host and the connection's own headers aside, nothing was added.
  for (const char* added : {"Accept-Encoding", "Cache-Control", "Pragma", "Expect"}) {
    EXPECT_EQ(seen.find(added), std::string::npos) << added << " in " << seen;
  }
}

TEST_F(HttpClientTest, AnErrorStatusAndARedirectAreAnswersNotFailures) {
  const std::string missing = server_->unique_path("missing");
  auto not_found = get(url(missing));
  ASSERT_TRUE(not_found.ok()) << not_found.error();
  EXPECT_EQ((*not_found)->status(), 404);

  const std::string moved = server_->unique_path("moved");
  server_->serve(moved, "", R"({"status": 302, "headers": {"Location": "/elsewhere"}})");
  auto redirect = get(url(moved));
  ASSERT_TRUE(redirect.ok()) << redirect.error();
  EXPECT_EQ((*redirect)->status(), 302);  // not followed
  EXPECT_EQ((*redirect)->header("Location"), "/elsewhere");
}

TEST_F(HttpClientTest, PostsTheBody) {
  const std::string path = server_->unique_path("api/generate");
  server_->serve(path, "{}");
  HttpRequest request;
  request.method = "POST";
  request.url = url(path);
  request.headers = {{"Content-Type", "application/json"}};
  request.body = R"({"model":"gemma3","prompt":"hi"})";
  auto exchange = client_->send(request);
  ASSERT_TRUE(exchange.ok()) << exchange.error();
  // A failed read becomes "?", which cannot equal the expected body, so it shows up as a plain
  // mismatch. The same pattern is used for the loopback test.
  EXPECT_EQ(read_http_body(**exchange, 1000).value_or("?"), "{}");
  const std::string seen = server_->last_request(path);
  EXPECT_NE(seen.find(R"("method": "POST")"), std::string::npos) << seen;
  // The record holds the body as a JSON string, so the quotes of the posted JSON appear there with
  // backslashes.
  EXPECT_NE(seen.find(R"("body": "{\"model\":\"gemma3\",\"prompt\":\"hi\"}")"), std::string::npos)
      << seen;
}

TEST_F(HttpClientTest, RefusesAServerThatOnlyTheExtraRootVouchesForWithoutIt) {
  // Over the plain HTTP fallback there would be no certificate to refuse, so the test has a
  // meaning only where TLS works.
  if (!secure_) GTEST_SKIP() << "no TLS to the fixture server here: " << tls_why_;
  const std::string path = server_->unique_path("a.txt");
  server_->serve(path, "secret");
  // This client differs from client_ only in lacking the server's CA. The refusal has to come from
  // send() itself, before there is an exchange to read.
  const auto system_roots_only = make_http_client();
  HttpRequest request;
  request.url = server_->url(path);
  request.deadline = std::chrono::seconds(20);
  auto exchange = system_roots_only->send(request);
  EXPECT_FALSE(exchange.ok());
}

TEST_F(HttpClientTest, SpeaksPlainHttpToTheLoopbackAddressOnly) {
  const std::string path = server_->unique_path("api/tags");
  server_->serve(path, R"({"models":[]})");
  // plain_url() is used even where TLS works, so the loopback exception is exercised with a real
  // exchange on either platform.
  auto plain = get(server_->plain_url(path));
  ASSERT_TRUE(plain.ok()) << plain.error();
  EXPECT_EQ(read_http_body(**plain, 1000).value_or("?"), R"({"models":[]})");

  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://example.com/latest.json", true},
      {"HTTPS://Example.com/", true},
      {"http://127.0.0.1:11434/api/tags", true},
      {"HTTP://127.0.0.1/", true},
      {"http://localhost:11434/api/tags", false},
      {"http://127.0.0.2/", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://127.0.0.1@example.com/", false},  // user information before another host
      {"http://127.0.0.1:80@example.com/", false},
      {"ftp://127.0.0.1/", false},
      {"file:///etc/passwd", false},
      {"https://", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_http_address(c.url).ok(), c.allowed) << c.url;
  }
  // A refused address never reaches the network.
  auto refused = get("http://localhost:1/");
  ASSERT_FALSE(refused.ok());
  // The exact text matters: a failed connection to port 1 would also give an error, but not this
  // one.
  EXPECT_EQ(refused.error(), "plain HTTP is allowed only to 127.0.0.1: http://localhost:1/");
}

TEST_F(HttpClientTest, TheDeadlineCoversTheWholeBody) {
  const std::string path = server_->unique_path("slow.bin");
  // 40 pieces a quarter of a second apart: ten seconds for the whole body.
  server_->serve(path, "", R"({"size": 40960, "piece": 1024, "delay_ms": 250})");
  // The gap between pieces, 250 ms, is far below 1500 ms, so a timeout that restarted with each
  // read would never fire. Counted over the whole body, only about six of the 40 pieces fit.
  auto exchange = get(url(path), std::chrono::milliseconds(1500));
  ASSERT_TRUE(exchange.ok()) << exchange.error();
  // The limit of 1 MiB is well above the 40960 bytes served, so the size cap cannot be what makes
  // the read fail.
  Result<std::string> body = read_http_body(**exchange, 1 << 20);
  EXPECT_FALSE(body.ok());
}

TEST_F(HttpClientTest, ABodyCutShortEndsInAReadErrorAfterItsBytes) {
  const std::string path = server_->unique_path("cut.bin");
  // The headers announce six bytes; three come, then the server closes.
  server_->serve(path, "abcdef", R"({"cut": 3})");
  auto exchange = get(url(path));
  ASSERT_TRUE(exchange.ok()) << "the answer has arrived: " << exchange.error();
  EXPECT_EQ((*exchange)->status(), 200);
  std::string got;
  // It starts as an empty success only to have a value; the do loop replaces it before the first
  // test. The loop then ends on an error or on an empty piece, and only the error is right here.
  Result<std::string> piece = std::string();
  do {
    piece = (*exchange)->read(65536);
    if (piece.ok()) got += *piece;
  } while (piece.ok() && !piece->empty());
  EXPECT_FALSE(piece.ok()) << "a body cut short is no whole body";
  EXPECT_EQ(got, "abc");
}

TEST_F(HttpClientTest, ACancelFromAnotherThreadEndsABlockedRead) {
#ifdef _WIN32
  GTEST_SKIP() << "under Wine, WinHTTP's blocked read does not end when its handle is closed";
#endif
  const std::string path = server_->unique_path("stalled.bin");
  server_->serve(path, "", R"({"size": 2048, "piece": 1024, "delay_ms": 60000})");
  // The second piece comes after 60 seconds and the deadline is 120, so neither the deadline nor a
  // normal end should come before the cancel.
  auto exchange = get(url(path), std::chrono::seconds(120));
  ASSERT_TRUE(exchange.ok()) << exchange.error();
  HttpExchange& open = **exchange;
  Result<std::string> first = open.read(4096);  // the first piece comes at once
  ASSERT_TRUE(first.ok()) << first.error();
  // The cancel may land before the next read starts or while it is blocked; the read has to fail
  // in both cases. The thread holds a reference, so the exchange must outlive it.
  std::thread canceller([&open] { open.cancel(); });
  Result<std::string> rest = read_http_body(open, 1 << 20);
  // The join comes before the assertion, since a failed ASSERT returns at once and destroying a
  // thread that is still joinable ends the process.
  canceller.join();
  ASSERT_FALSE(rest.ok());
}

}  // namespace
}  // namespace corvantix::platform
