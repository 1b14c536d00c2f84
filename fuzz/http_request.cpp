// Request heads that reach the test host's socket. A head's size lies within the bytes
// given; a request read has a path without "?" and header names in lower case.
#include <cctype>

#include "fuzz_input.h"
#include "testhost/http_message.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzzing::as_text(data, size);
  std::string_view head = bytes;
  if (auto end = testhost::http_head_size(bytes)) {
    if (*end == 0 || *end > bytes.size()) fuzzing::fail("a head size outside the bytes", bytes);
    head = bytes.substr(0, *end);
  }
  auto request = testhost::parse_http_request(head);
  if (!request) return 0;
  if (request->path.find('?') != std::string::npos) fuzzing::fail("a query left in the path", head);
  for (const auto& [name, value] : request->headers) {
    for (char c : name) {
      if (std::isupper(static_cast<unsigned char>(c)))
        fuzzing::fail("a header name in upper case", name);
    }
    (void)testhost::header_has_token(value, "upgrade");
  }
  (void)testhost::query_value(request->query, "token");
  (void)testhost::cookie_value(*request, "session");
  return 0;
}
