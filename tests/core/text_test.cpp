// The shared text routines, including the edge cases callers rely on.
#include "core/text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace corvantix {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(EscapeByDoubling, DoublesEveryOccurrenceOfTheOneCharacter) {
  struct Case {
    std::string text;
    char ch;
    std::string expected;
  } cases[] = {
      {"no quote here", '\'', "no quote here"},
      {"'", '\'', "''"},
      {"''", '\'', "''''"},
      {"O'Brien's", '\'', "O''Brien''s"},
      {"say \"hi\"", '"', "say \"\"hi\"\""},
      {"C:\\a\\b", '\\', "C:\\\\a\\\\b"},
      {"", '\'', ""},
      {"it's \"x\"", '"', "it's \"\"x\"\""},  // other quotes stay single
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_by_doubling(c.text, c.ch), c.expected) << c.text;
  }
}

TEST(EqIgnoreAsciiCase, FoldsOnlyAsciiLettersAndNeedsEqualLength) {
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"Microsoft.Edge", "microsoft.EDGE", true},
      {"", "", true},
      {"abc", "abcd", false},  // a prefix is not equal
      {"abcd", "abc", false},
      {"a-b", "a_b", false},
      {"\xC3\x84", "\xC3\xA4", false},  // "Ä" and "ä" differ: non-ASCII bytes must match
      {"stra\xC3\x9F"
       "e",
       "STRA\xC3\x9F"
       "E",
       true},
      {"@", "`", false},  // neighbours of the letter ranges are not folded
      {"[", "{", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eq_ignore_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
}

TEST(SplitCollect, KeepsEveryPieceIncludingEmptyOnes) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a,b,c", {"a", "b", "c"}},
      {"a,,b", {"a", "", "b"}},
      {"a,b,", {"a", "b", ""}},
      {",a", {"", "a"}},
      {",", {"", ""}},
      {",,,", {"", "", "", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(split_collect(c.text, ','), ElementsAreArray(c.pieces)) << c.text;
  }
}

TEST(CharsToVec, DecodesCodePointsOfEveryLength) {
  EXPECT_THAT(chars_to_vec("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
              ElementsAre(U'a', U'\u00E9', U'\u20AC', U'\U0001F600'));
  EXPECT_TRUE(chars_to_vec("").empty());
}

TEST(CharsToVec, InvalidSequencesBecomeOneReplacementEach) {
  struct Case {
    std::string bytes;
    std::vector<char32_t> chars;
  } cases[] = {
      {"a\xFF"
       "b",
       {U'a', 0xFFFD, U'b'}},
      {"\xE2\x82", {0xFFFD}},  // truncated: one for the whole prefix
      {"\xE2\x82"
       "a",
       {0xFFFD, U'a'}},
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},              // overlong lead bytes are never valid
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // an encoded surrogate
      {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // above U+10FFFF
      {"\x80", {0xFFFD}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(chars_to_vec(c.bytes), ElementsAreArray(c.chars))
        << ::testing::PrintToString(c.bytes);
  }
}

TEST(StringFromChars, EncodesAndRoundTrips) {
  const std::string text = "x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80y";
  EXPECT_EQ(string_from_chars(chars_to_vec(text)), text);
  EXPECT_EQ(string_from_chars({U'\u00E9'}), "\xC3\xA9");
  EXPECT_EQ(string_from_chars({}), "");
  // A surrogate or a value above U+10FFFF is not a character.
  EXPECT_EQ(string_from_chars({0xD800, 0x110000}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(StringFromChars, CutsAtCharacterPositionsNotBytes) {
  auto chars = chars_to_vec(
      "\xC3\xA4\xC3\xB6\xC3\xBC"
      "abc");
  chars.resize(2);
  EXPECT_EQ(string_from_chars(chars), "\xC3\xA4\xC3\xB6");
}

TEST(Utf8Lossy, ReplacesOnlyTheInvalidParts) {
  EXPECT_EQ(utf8_lossy("plain"), "plain");
  EXPECT_EQ(utf8_lossy("Gr\xFC\xDF"
                       "e"),
            "Gr\xEF\xBF\xBD\xEF\xBF\xBD"
            "e");
  EXPECT_EQ(utf8_lossy("\xC3\xA9\xFF"), "\xC3\xA9\xEF\xBF\xBD");
}

// Every fault found wherever it stands beside runs of ASCII, inside a word of eight
// bytes or across two.
TEST(IsValidUtf8, FindsEachFaultAtAnyPlaceAmongAscii) {
  const std::vector<std::pair<std::string, bool>> pieces = {
      {"\xC3\xA9", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xFF", false},
      {"\xC3", false},
      {"\xE2\x82", false},
      {"\xC0\xAF", false},
      {"\xED\xA0\x80", false},
      {"\x80", false},
      {std::string(1, '\0'), true},
  };
  for (const auto& [piece, valid] : pieces) {
    for (std::size_t before = 0; before < 18; ++before) {
      for (std::size_t after : {0u, 1u, 7u, 9u}) {
        const std::string text = std::string(before, 'a') + piece + std::string(after, 'z');
        EXPECT_EQ(is_valid_utf8(text), valid) << before << " " << after;
      }
    }
  }
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8(std::string(1000, 'x')));
}

TEST(TrimUnicode, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string text, trimmed;
  } cases[] = {
      {"  a b \r\n", "a b"},
      {"\xE3\x80\x80x\xC2\xA0", "x"},  // ideographic space, no-break space
      {"\xE2\x80\x83\t", ""},
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},  // a byte-order mark is not white space
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_unicode(c.text), c.trimmed) << ::testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace corvantix
