// Values that are not valid Unicode, shown in messages: quoted, with what cannot be shown
// escaped byte by byte (UTF-8) or unit by unit (UTF-16).
#include "core/quoted_value.h"

#include <gtest/gtest.h>

#include <string>

namespace corvantix {
namespace {

TEST(QuotedValue, BytesShowValidTextAndEscapeEveryInvalidByte) {
  struct Case {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"", R"("")"},
      {"C:\\Users\\ann\xFF", R"("C:\\Users\\ann\xFF")"},
      {"caf\xC3\xA9 \"x\"", "\"caf\xC3\xA9 \\\"x\\\"\""},
      {"a\tb\r\nc", R"("a\tb\r\nc")"},
      {std::string("n\0l", 3), R"("n\0l")"},
      {"\x1B\x7F", R"("\u{1b}\u{7f}")"},
      {"\xC2\x85", R"("\u{85}")"},  // a C1 control character, valid UTF-8
      {"\xE2\x82"
       "A",
       R"("\xE2\x82A")"},                     // a sequence cut short
      {"\xC0\xAF", R"("\xC0\xAF")"},          // an overlong form
      {"\xED\xA0\x80", R"("\xED\xA0\x80")"},  // a surrogate written as UTF-8
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(quoted_bytes(c.bytes), c.shown);
  }
}

TEST(QuotedValue, Utf16ShowsPairsAndEscapesUnpairedSurrogates) {
  struct Case {
    std::u16string units;
    std::string shown;
  } cases[] = {
      {u"C:\\a", R"("C:\\a")"},
      {std::u16string{u'a', char16_t(0xD800), u'b'}, R"("a\u{d800}b")"},
      {std::u16string{char16_t(0xDC00)}, R"("\u{dc00}")"},
      {std::u16string{char16_t(0xD83D), char16_t(0xDE00)}, "\"\xF0\x9F\x98\x80\""},
      {u"\u00e9\n", "\"\xC3\xA9\\n\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(quoted_utf16(c.units), c.shown);
  }
}

}  // namespace
}  // namespace corvantix
