// Content-pattern translation (the content rule's regular expression, from a module):
// the Unicode rewrite and RE2 compilation under its memory budget, then a search. The
// first line is the pattern, the rest the text searched. A pattern without "\" is not
// rewritten.
#include <string>

#include "fuzz_input.h"
#include "modules/content_regex.h"

using namespace corvantix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  auto [pattern, text] = fuzzing::split_first_line(fuzzing::as_text(data, size));
  const std::string rewritten = unicode_classes(pattern);
  if (pattern.find('\\') == std::string_view::npos && rewritten != pattern) {
    fuzzing::fail("a pattern without escapes was rewritten", pattern, rewritten);
  }
  auto compiled = ContentPattern::compile(pattern);
  if (compiled) (void)compiled->search(text);
  return 0;
}
