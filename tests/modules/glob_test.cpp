// Patterns of the scan engines against relative paths written with "/".
#include "modules/glob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvantix {
namespace {

struct GlobCase {
  std::string pattern;
  std::string text;
  bool matches;
};

void expect_cases(const std::vector<GlobCase>& cases, GlobOptions options) {
  for (const auto& c : cases) {
    auto glob = Glob::compile(c.pattern, options);
    ASSERT_TRUE(glob.has_value()) << c.pattern;
    EXPECT_EQ(glob->matches(c.text), c.matches) << c.pattern << " on " << c.text;
  }
}

TEST(Glob, MatchesTheSyntaxInEitherBackslashMode) {
  const std::vector<GlobCase> cases = {
      // "*" and "?" cross "/", so a pattern without "/" matches at every depth.
      {"*.log", "a.log", true},
      {"*.log", "sub/deep/b.log", true},
      {"*.log", "c.LOG", false},  // case-sensitive
      {"*.log", "a.log.bak", false},
      {"a?c", "a/c", true},
      {"a?c", "ac", false},
      {"?", "\xC3\xA9", true},  // one character of two bytes
      {"??", "\xC3\xA9", false},
      {"*\xC3\xA9", "x\xC3\xA9", true},
      {"cache*", "cache/x/y", true},
      {"*cache*", "a/cache/b", true},
      {"*a*b", "xaYYb", true},
      {"*a*b", "xbYYa", false},
      // "**" as a whole segment: any number of folders, none included.
      {"**/*.lock", "x.lock", true},
      {"**/*.lock", "x/y/a.lock", true},
      {"a/**/b", "a/b", true},
      {"a/**/b", "a/x/y/b", true},
      {"a/**/b", "ab", false},
      {"a/**/b", "a/xb", false},
      {"a/**", "a/x/y", true},
      {"a/**", "a", false},
      {"***/x", "x", true},
      {"**", "", true},
      {"**", "any/thing", true},
      // Elsewhere "**" is a plain star.
      {"x**y", "xy", true},
      {"x**y", "x/a/y", true},
      {"x**/y", "x/y", true},
      {"x**/y", "xy", false},
      // Classes.
      {"[abc]x", "bx", true},
      {"[abc]x", "dx", false},
      {"[!a]x", "bx", true},
      {"[!a]x", "ax", false},
      {"[^a]x", "ax", false},
      {"[a-c]", "b", true},
      {"[a-c]", "d", false},
      {"[]]", "]", true},
      {"[!]]", "a", true},
      {"[a-]", "-", true},
      {"[\xC3\xA9]", "\xC3\xA9", true},
      {"[*]", "*", true},
      {"[*]", "a", false},
      {"[/]", "/", true},
      // Alternatives.
      {"{a,b}.txt", "b.txt", true},
      {"{a,b}.txt", "c.txt", false},
      {"{*.log,*.tmp}", "x/y.tmp", true},
      {"{a,{b,c}}", "c", true},
      {"{a,}x", "x", true},
      {"{a,}x", "ax", true},
      {"x{**/,}y", "x/y", true},
      // A branch that starts a segment is a pattern of its own: "**/" there is folders.
      {"{**/cache/*,*.tmp}", "cache/x", true},
      {"{*.tmp,**/cache/*}", "a/cache/x", true},
      {"a/{**/b,c}", "a/b", true},
      {"a/{{**/b}}", "a/b", true},
      {"a{**/b,c}", "ab", false},  // inside a segment it stays a star
      // Plain characters.
      {"a,b", "a,b", true},
      {"a]b", "a]b", true},
      {"", "", true},
      {"", "a", false},
  };
  expect_cases(cases, {GlobBackslash::plain});
  expect_cases(cases, {GlobBackslash::separator});
}

// A star never ends inside a character, whichever way the pattern is matched: the
// patterns of one literal and stars are matched by plain byte searches, the same
// pattern inside braces by the general machine. Only a malformed pattern (a literal that
// begins with a continuation byte) can tell the two apart.
TEST(Glob, AStarStopsOnlyBetweenCharactersAlsoWithoutBraces) {
  const std::vector<GlobCase> cases = {
      {"*\xA9", "\xC3\xA9", false},           // the last byte of a two-byte character
      {"*\xA9*", "x\xC3\xA9y", false},        // nor inside the text
      {"*\xA9", ";\xC3\xC3\xC3\xA9", false},  // the fuzzer's input
      {"*\xA9", "\xA9", false},               // a star cannot start inside a character either
      {"\xA9*", "\xA9x", true},               // no star before it: compared from the start
      {"*\xC3\xA9", "x\xC3\xA9", true},       // a whole character ends the text
      {"*\xC3\xA9*", "\xC3\xA9\xC3\xA9", true},
  };
  for (const auto& c : cases) {
    for (const std::string& pattern : {c.pattern, "{" + c.pattern + "}"}) {
      auto glob = Glob::compile(pattern);
      ASSERT_TRUE(glob.has_value()) << pattern;
      EXPECT_EQ(glob->matches(c.text), c.matches) << pattern << " on " << c.text;
    }
  }
}

TEST(Glob, BackslashIsASeparatorOrAPlainCharacterAsAsked) {
  expect_cases(
      {
          {"sub\\*.log", "sub/a.log", true},
          {"**\\*.lock", "a.lock", true},
          {"a\\**\\b", "a/b", true},
          {"sub\\*.log", "sub\\a.log", false},
      },
      {GlobBackslash::separator});
  expect_cases(
      {
          {"sub\\*.log", "sub\\a.log", true},
          {"sub\\*.log", "sub/a.log", false},
          {"**\\*.lock", "a.lock", false},  // no "**" segment: "\" is no separator
          {"a\\b", "a\\b", true},
          {"[\\]", "\\", true},
      },
      {GlobBackslash::plain});
}

TEST(Glob, RefusesPatternsThatDoNotCompile) {
  const std::string deep = std::string(40, '{') + "a" + std::string(40, '}');
  for (const std::string& pattern :
       {std::string("[abc"), std::string("x[!"), std::string("[]"), std::string("[z-a]"),
        std::string("{a,b"), std::string("a}"), std::string("{a,b}}"), deep}) {
    EXPECT_FALSE(Glob::compile(pattern, {GlobBackslash::plain}).has_value()) << pattern;
    EXPECT_FALSE(Glob::compile(pattern, {GlobBackslash::separator}).has_value()) << pattern;
  }
}

TEST(GlobSet, KeepsTheValidPatternsAndFiltersOnlyWithOne) {
  const GlobSet mixed = GlobSet::compile({"[bad", "*.log", "{x", "*.tmp"});
  EXPECT_EQ(mixed.size(), 2u);
  EXPECT_TRUE(mixed.filters());
  EXPECT_TRUE(mixed.matches_any("a/b.tmp"));
  EXPECT_TRUE(mixed.matches_any("b.log"));
  EXPECT_FALSE(mixed.matches_any("[bad"));

  const GlobSet invalid_only = GlobSet::compile({"[bad", "}"});
  EXPECT_FALSE(invalid_only.filters());
  EXPECT_FALSE(invalid_only.matches_any("anything"));
  EXPECT_FALSE(GlobSet::compile({}).filters());
}

}  // namespace
}  // namespace corvantix
