// The content pattern: RE2 syntax with Unicode-aware \d \w \s \b, searched anywhere.
#include "modules/content_regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvantix {
namespace {

TEST(ContentPatternText, LeavesWhatIsNotAShorthandClassAlone) {
  const std::vector<std::string> unchanged = {
      "plain text",  "\\\\d",     "\\Q\\d\\w\\E", "\\p{Greek}+", "\\pL",
      "[[:alpha:]]", "(\\bfoo)",  "\\b.",         "\\ba?",       "a{0,2}\\b",
      "(",           "[unclosed", "a\\b\\.b",     "(?i:x)\\bz",  "\\x{41}",
  };
  for (const std::string& p : unchanged) EXPECT_EQ(unicode_classes(p), p) << p;
}

TEST(ContentPatternText, AClassCutOffAfterARangesDashAndABackslashIsKeptAsItStands) {
  // The range's upper end is missing: nothing past the pattern's end may be read.
  EXPECT_EQ(unicode_classes("[a-\\"), "[a-\\");
  EXPECT_EQ(unicode_classes("[[-\\"), "[[-\\");
}

TEST(ContentPatternText, SpellsOutTheClassesEverywhere) {
  // The exact spelling is the library's business; what matters is that no ASCII
  // shorthand is left for RE2 to read.
  for (const std::string p : {"\\d", "\\D", "\\w", "\\W", "\\s", "\\S", "[\\d_]", "[^\\s,]",
                              "[\\W]", "[x\\S]", "[^\\W_]", "\\bfoo\\b", "(?i)\\bfoo"}) {
    const std::string out = unicode_classes(p);
    for (const std::string ascii : {"\\d", "\\D", "\\w", "\\W", "\\s", "\\S", "\\b"}) {
      EXPECT_EQ(out.find(ascii), std::string::npos) << p << " -> " << out;
    }
  }
}

struct MatchCase {
  std::string pattern;
  std::string text;
  bool matches;
};

TEST(ContentPattern, MatchesWithUnicodeClassesAndBoundaries) {
  if (!content_patterns_available()) GTEST_SKIP() << "this build has no RE2";
  const std::vector<MatchCase> cases = {
      // Digits, word characters and white space of every script.
      {"^\\d+$", "\xD9\xA1\xD9\xA2\xD9\xA3", true},  // Arabic-Indic 123
      {"^\\d+$", "12a", false},
      {"^\\D$", "\xD9\xA1", false},
      {"^\\w+$", "caf\xC3\xA9", true},
      {"^\\w+$", "\xE6\x97\xA5\xE6\x9C\xAC", true},
      {"^\\w+$", "a-b", false},
      {"^\\W$", "\xC3\xA9", false},
      {"a\\sb",
       "a\xC2\xA0"
       "b",
       true},                            // no-break space
      {"^\\S$", "\xE3\x80\x80", false},  // ideographic space
      {"^[\\w]+$",
       "\xC3\xBC"
       "ber",
       true},
      {"^[^\\W\\d_]+$",
       "\xC3\x9Cn\xC3\xAF"
       "code",
       true},
      {"^[^\\W\\d_]+$", "abc1", false},
      {"^[^\\W\\d_]+$", "a_b", false},
      {"^[x\\S]+$", "x\xC3\xA9y", true},
      {"^[x\\S]+$", "x y", false},
      {"^[^\\s]+$",
       "a\xE2\x80\x83"
       "b",
       false},  // em space
      // Boundaries where the pattern shows the inner side.
      {"\\bcaf\xC3\xA9\\b", "un caf\xC3\xA9 noir", true},
      {"\\bcaf\xC3\xA9\\b", "caf\xC3\xA9s", false},
      {"\\bword\\b", "\xC3\xA9word", false},
      {"\\bfoo\\b", "foo", true},
      {"\\bfoo\\b", "a foo,", true},
      {"\\bfoo\\b", "foobar", false},
      {"\\bfoo\\b", "_foo", false},
      {"(?i)\\bFOO\\b", "x foo", true},
      {"\\b\\d+\\b", "n\xC2\xBA 42.", true},
      {"\\b\\d+\\b", "x42", false},
      {"\\b[A-Za-z]+",
       "\xC3\xA9"
       "abc",
       false},
      {"\\bbar", "foo\nbar", true},
      {"\\b,", "a,", true},
      {"\\b,", " ,", false},
      {"\\B\\d", "a1", true},
      {"\\B\\d", " 1", false},
      {"\\B\\d", "1", false},
      {"x\\B", "x\xC3\xA9", true},
      {"x\\B", "x", false},
      {"cat|\\bdog\\b", "hotdogs", false},
      {"cat|\\bdog\\b", "hot dog", true},
      // Next to a group whose every alternative starts (ends) with word characters.
      {"\\b(\\d{3})-(?:\\d{2})\\b", "x 123-45 y", true},
      {"\\b(\\d{3})-(?:\\d{2})\\b",
       "x \xC3\xA9"
       "123-45 y",
       false},
      {"\\b(\\d{3})-(?:\\d{2})\\b", "x 123-45\xD0\x9D", false},
      {"\\b(\\d{3})-(?:\\d{2})\\b", "x \xD9\xA1\xD9\xA2\xD9\xA3-\xD9\xA4\xD9\xA5 y", true},
      {"\\b(?:(?:ab|c\\d)\\.){2}(?:x|yz)\\b",
       "\xC3\xA9"
       "ab.c1.yz",
       false},
      {"\\b(?:(?:ab|c\\d)\\.){2}(?:x|yz)\\b", "-ab.c1.yz-", true},
      // A group that may be skipped, or starts with both kinds, keeps the ASCII boundary.
      {"\\b(?:a|,)x",
       "\xC3\xA9"
       "ax",
       true},
      {"\\b(?:\\d)?x",
       "\xC3\xA9"
       "x",
       true},
      // The rest of the syntax as RE2 has it.
      {"^ERROR", "ok\nERROR", false},
      {"(?m)^ERROR", "ok\nERROR", true},
      {"a.b", "a\nb", false},
      {"(?s)a.b", "a\nb", true},
      {"ERROR", "error", false},
      {"(?i)ERROR", "error", true},
      {"\xC3\xA9", "caf\xEF\xBF\xBD", false},
      {"", "", true},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.pattern + " on " + c.text);
    auto p = ContentPattern::compile(c.pattern);
    ASSERT_TRUE(p) << p.error() << " (" << unicode_classes(c.pattern) << ")";
    EXPECT_EQ(p->search(c.text), c.matches);
  }
}

TEST(ContentPattern, RefusesWhatRe2CannotRunInLinearTimeOrWithinTheLimit) {
  if (!content_patterns_available()) GTEST_SKIP() << "this build has no RE2";
  for (const std::string bad : {"(", "[a", "(a)\\1", "(?=a)", "(?<!a)b", "a{1001}", "\\w{1000}"}) {
    EXPECT_FALSE(ContentPattern::compile(bad)) << bad;
  }
  EXPECT_TRUE(ContentPattern::compile("a{1000}"));
  EXPECT_TRUE(ContentPattern::compile("\\w{20}"));
}

TEST(ContentPattern, WithoutTheLibraryNothingCompiles) {
  if (content_patterns_available()) GTEST_SKIP() << "this build has RE2";
  auto p = ContentPattern::compile("x");
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error(), kRegexUnavailable);
}

}  // namespace
}  // namespace corvantix
