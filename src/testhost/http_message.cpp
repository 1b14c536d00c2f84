/*
 * Parses HTTP request heads and formats responses, working on text in memory with no input or
 * output of its own. http_head_size finds where a head ends, parse_http_request turns it into an
 * HttpRequest with lower-case header names, and the lookup functions then search its headers,
 * query and cookies. Query and cookie values come back as sent, without percent-decoding. The
 * parser relies on its input being the head alone, since any body bytes would be read as header
 * lines.
 */
#include "testhost/http_message.h"

#include <cctype>

namespace corvantix::testhost {

namespace {

// The cast matters: std::tolower is undefined for a negative char other than EOF, which bytes
// above 127 can be.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A header name is a token: visible ASCII without separators.
bool is_token(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Also rejects the space in "Host : x", where the name would be "Host " with its trailing
    // blank.
    if (u <= 32 || u >= 127) return false;
    if (std::string_view("()<>@,;:\\\"/[]?={}").find(c) != std::string_view::npos) return false;
  }
  return true;
}

bool has_control(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Tabs and bytes from 128 up pass, so UTF-8 text is accepted in a header value.
    if ((u < 32 && c != '\t') || u == 127) return true;
  }
  return false;
}

const char* reason_of(int status) {
  switch (status) {
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 303:
      return "See Other";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 426:
      return "Upgrade Required";
    case 431:
      return "Request Header Fields Too Large";
    default:
      return "Error";
  }
}

}  // namespace

// `lower_name` must already be lower case, as the parser stores names that way; "Host" would find
// nothing. The first of several equal headers wins, and the pointer is good only while the
// request's headers stay unchanged.
const std::string* HttpRequest::header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers) {
    if (name == lower_name) return &value;
  }
  return nullptr;
}

std::optional<std::size_t> http_head_size(std::string_view bytes) {
  // A blank line ends the head; lines may end in CRLF or a bare LF.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    // The size includes the blank line. "GET / HTTP/1.1\r\n\r\n" has its first LF at index 15, so
    // the CRLF branch returns 18. If the last byte has not arrived yet, the result is nullopt and
    // the caller can retry with more.
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') return i + 2;
    if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') return i + 3;
  }
  return std::nullopt;
}

Result<HttpRequest> parse_http_request(std::string_view head) {
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    const std::size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    head.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.empty()) return make_error("empty request");

  HttpRequest request;
  const std::string_view request_line = lines.front();
  const std::size_t first_space = request_line.find(' ');
  const std::size_t last_space = request_line.rfind(' ');
  // Equal positions mean a single space, so a part is missing. Splitting at the first and last
  // space puts extra spaces into the target: "GET /a b HTTP/1.1" yields "/a b", which the check
  // below refuses.
  if (first_space == std::string_view::npos || first_space == last_space) {
    return make_error("malformed request line");
  }
  const std::string_view method = request_line.substr(0, first_space);
  const std::string_view target =
      request_line.substr(first_space + 1, last_space - first_space - 1);
  const std::string_view version = request_line.substr(last_space + 1);
  if (!is_token(method) || version.substr(0, 5) != "HTTP/" || target.empty() ||
      target.front() != '/' || target.find(' ') != std::string_view::npos || has_control(target)) {
    return make_error("malformed request line");
  }
  request.method = std::string(method);
  // "/a?x=1#y" gives the path "/a" and the query "x=1". Without a question mark, substr takes the
  // whole target as the path.
  const std::size_t question = target.find('?');
  request.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) {
    std::string_view query = target.substr(question + 1);
    query = query.substr(0, query.find('#'));
    request.query = std::string(query);
  }

  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return make_error("malformed header line");
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trim(line.substr(colon + 1));
    if (!is_token(name) || has_control(value)) return make_error("malformed header line");
    std::string lower_name;
    for (char c : name) lower_name += lower(c);
    // Repeated headers stay as separate entries in the order received; cookie_value depends on
    // this to search them all.
    request.headers.emplace_back(std::move(lower_name), std::string(value));
  }
  return request;
}

std::optional<std::string> query_value(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    // With no `=`, the whole pair is the name. For "a&b=2", "a" gives an empty string, "b" gives
    // "2" and "c" gives nullopt; the first match wins.
    if (pair.substr(0, eq) == name) {
      return std::string(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

std::optional<std::string> cookie_value(const HttpRequest& request, std::string_view name) {
  for (const auto& [header, value] : request.headers) {
    if (header != "cookie") continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      const std::size_t semi = rest.find(';');
      const std::string_view pair = trim(rest.substr(0, semi));
      const std::size_t eq = pair.find('=');
      // Unlike a query pair, a piece without `=` is skipped. In "a=1; b=2" the second piece is
      // trimmed to "b=2" before comparing, and "t=x=y" gives "x=y" because the first `=` splits.
      if (eq != std::string_view::npos && trim(pair.substr(0, eq)) == name) {
        return std::string(trim(pair.substr(eq + 1)));
      }
      if (semi == std::string_view::npos) break;
      rest.remove_prefix(semi + 1);
    }
  }
  return std::nullopt;
}

bool header_has_token(std::string_view value, std::string_view token) {
  while (true) {
    const std::size_t comma = value.find(',');
    // Compares whole list items, ignoring case: "keep-alive, Upgrade" holds "upgrade", but
    // "upgraded" does not match it.
    if (equal_ignoring_case(trim(value.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) return false;
    value.remove_prefix(comma + 1);
  }
}

std::string format_http_response(const HttpResponse& response) {
  std::string out =
      "HTTP/1.1 " + std::to_string(response.status) + " " + reason_of(response.status) + "\r\n";
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  // After a 101 the connection goes on under another protocol, so it gets neither a length nor a
  // close. For other statuses both lines are added here, and the caller must not put them in
  // `headers` as well.
  if (response.status != 101) {
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    out += "Connection: close\r\n";
  }
  out += "\r\n";
  out += response.body;
  return out;
}

}  // namespace corvantix::testhost
