// Glob compilation and matching (include and exclude patterns of modules, ignore
// paths). The first line is the pattern, every further line a text to match. Checked:
// a pattern wrapped in braces matches what the bare pattern matches, and patterns made
// of one literal and stars mean exactly "equal", "starts with", "ends with" and
// "contains" (their fast paths agree with what the patterns say).
#include "modules/glob.h"

#include <string>
#include <vector>

#include "core/text.h"
#include "fuzz_input.h"

using namespace corvantix;

namespace {

std::vector<std::string_view> lines_of(std::string_view rest) {
  std::vector<std::string_view> lines;
  while (!rest.empty()) {
    auto split = fuzzing::split_first_line(rest);
    lines.push_back(split.line);
    if (split.rest.empty()) break;
    rest = split.rest;
  }
  return lines;
}

bool has_any(std::string_view text, std::string_view chars) {
  return text.find_first_of(chars) != std::string_view::npos;
}

void check_braced(std::string_view pattern, const std::vector<std::string_view>& texts,
                  GlobOptions options) {
  auto bare = Glob::compile(pattern, options);
  if (has_any(pattern, ",{}")) return;
  auto braced = Glob::compile("{" + std::string(pattern) + "}", options);
  if (bare.has_value() != braced.has_value())
    fuzzing::fail("braces change whether it compiles", pattern);
  if (!bare) return;
  for (std::string_view text : texts) {
    if (bare->matches(text) != braced->matches(text)) {
      fuzzing::fail("braces change a match", pattern, text);
    }
  }
}

void check_literal(std::string_view literal, const std::vector<std::string_view>& texts) {
  if (literal.empty() || has_any(literal, "*?[]{}") || !is_valid_utf8(literal)) return;
  const std::string lit(literal);
  auto exact = Glob::compile(lit);
  auto prefix = Glob::compile(lit + "*");
  auto suffix = Glob::compile("*" + lit);
  auto infix = Glob::compile("*" + lit + "*");
  if (!exact || !prefix || !suffix || !infix)
    fuzzing::fail("a literal pattern does not compile", lit);
  if (!exact->matches(literal)) fuzzing::fail("a literal does not match itself", lit);
  for (std::string_view text : texts) {
    if (!is_valid_utf8(text)) continue;
    if (exact->matches(text) != (text == literal)) fuzzing::fail("literal", lit, text);
    if (prefix->matches(text) != text.starts_with(literal)) fuzzing::fail("prefix", lit, text);
    if (suffix->matches(text) != text.ends_with(literal)) fuzzing::fail("suffix", lit, text);
    if (infix->matches(text) != (text.find(literal) != std::string_view::npos)) {
      fuzzing::fail("infix", lit, text);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;  // patterns and paths are short; long ones only slow the search
  auto [pattern, rest] = fuzzing::split_first_line(fuzzing::as_text(data, size));
  const std::vector<std::string_view> texts = lines_of(rest);
  check_braced(pattern, texts, {GlobBackslash::plain});
  check_braced(pattern, texts, {GlobBackslash::separator});
  check_literal(pattern, texts);
  const std::vector<std::string> patterns = {std::string(pattern), "*.tmp", "[", "{a,b}/**/c"};
  GlobSet set = GlobSet::compile(patterns, {GlobBackslash::separator});
  for (std::string_view text : texts) (void)set.matches_any(text);
  return 0;
}
