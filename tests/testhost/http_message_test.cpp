// Reading request heads, queries and cookies, and writing responses.
#include "testhost/http_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvantix::testhost {
namespace {

// The size includes the blank line, so it is also the offset of what follows: 16 + 9 + 2 = 27.
// Bare line feeds count as line ends too, giving 15 + 8 + 1 = 24.
TEST(TestHostHttp, FindsTheEndOfTheHead) {
  EXPECT_FALSE(http_head_size("GET / HTTP/1.1\r\nHost: a\r\n"));
  EXPECT_EQ(http_head_size("GET / HTTP/1.1\r\nHost: a\r\n\r\nrest"), 27u);
  EXPECT_EQ(http_head_size("GET / HTTP/1.1\nHost: a\n\nrest"), 24u);
}

TEST(TestHostHttp, ReadsRequests) {
  Result<HttpRequest> r = parse_http_request(
      "GET /assets/a.js?token=abc&x=1 HTTP/1.1\r\n"
      "Host: 127.0.0.1:5\r\n"
      "COOKIE:  a=1; corvantix-token = t0k ;b=2\r\n"
      "Connection: keep-alive, Upgrade\r\n\r\n");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->method, "GET");
  EXPECT_EQ(r->path, "/assets/a.js");
  EXPECT_EQ(r->query, "token=abc&x=1");
  // Lower-case names find headers sent as "Host" and "COOKIE".
  ASSERT_NE(r->header("host"), nullptr);
  EXPECT_EQ(*r->header("host"), "127.0.0.1:5");
  EXPECT_EQ(r->header("origin"), nullptr);
  EXPECT_EQ(query_value(r->query, "token"), "abc");
  EXPECT_EQ(query_value(r->query, "x"), "1");
  // A name has to match whole; "tok" is only the start of "token".
  EXPECT_EQ(query_value(r->query, "tok"), std::nullopt);
  // Blanks around a cookie's name and value are dropped, so " corvantix-token = t0k " yields
  // "t0k".
  EXPECT_EQ(cookie_value(*r, "corvantix-token"), "t0k");
  EXPECT_EQ(cookie_value(*r, "b"), "2");
  EXPECT_EQ(cookie_value(*r, "corvantix"), std::nullopt);
  // The value is read as a comma-separated list whose entries are compared whole and without
  // regard to case.
  EXPECT_TRUE(header_has_token(*r->header("connection"), "upgrade"));
  EXPECT_FALSE(header_has_token("keep-alive", "upgrade"));
  EXPECT_FALSE(header_has_token("upgraded", "upgrade"));
}

// Besides missing parts, this covers an absolute URL as target, characters not allowed in a method
// or header name, and control bytes in the target and in a value.
TEST(TestHostHttp, RefusesMalformedHeads) {
  const std::vector<std::string> heads = {
      "",
      "\r\n\r\n",
      "GET\r\n\r\n",
      "GET /\r\n\r\n",
      "GET http://elsewhere/ HTTP/1.1\r\n\r\n",
      "GET / / HTTP/1.1\r\n\r\n",
      "GET / FTP/1.0\r\n\r\n",
      "G(T / HTTP/1.1\r\n\r\n",
      "GET /\x01 HTTP/1.1\r\n\r\n",
      "GET / HTTP/1.1\r\nno colon\r\n\r\n",
      "GET / HTTP/1.1\r\nBad Name: x\r\n\r\n",
      "GET / HTTP/1.1\r\nX: a\x7F\r\n\r\n",
  };
  for (const std::string& head : heads) EXPECT_FALSE(parse_http_request(head)) << head;
}

// The writer adds the length and the closing header itself. A 101 gets neither, because the same
// connection carries on as a WebSocket after the blank line.
TEST(TestHostHttp, WritesResponses) {
  HttpResponse ok;
  ok.headers = {{"Content-Type", "text/plain"}};
  ok.body = "hi";
  EXPECT_EQ(format_http_response(ok),
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n"
            "Connection: close\r\n\r\nhi");
  HttpResponse upgrade;
  upgrade.status = 101;
  upgrade.headers = {{"Upgrade", "websocket"}};
  EXPECT_EQ(format_http_response(upgrade),
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n");
}

}  // namespace
}  // namespace corvantix::testhost
