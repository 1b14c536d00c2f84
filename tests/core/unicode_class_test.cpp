// The generated character classes, at the code points whose class decides a message
// or a refusal.
#include "core/unicode_class.h"

#include <gtest/gtest.h>

namespace corvantix {
namespace {

TEST(UnicodeClass, WhiteSpaceCombiningMarksAndPrintable) {
  struct Case {
    char32_t cp;
    bool white_space, combining_mark, printable;
  } cases[] = {
      {U' ', true, false, true},       {U'\t', true, false, false},
      {0x85, true, false, false},      {0xA0, true, false, false},
      {0x3000, true, false, false},    {0x2028, true, false, false},
      {0x200B, false, false, false},  // zero width space: a format character
      {U'a', false, false, true},      {0xE9, false, false, true},
      {0x0301, false, true, true},  // combining acute accent (Mn)
      {0x0903, false, true, true},  // Devanagari visarga (Mc)
      {0x20DD, false, true, true},  // enclosing circle (Me)
      {0x1F600, false, false, true},   {0xD800, false, false, false},
      {0xE000, false, false, false},  // private use
      {0x0378, false, false, false},  // not assigned
      {0x10FFFF, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.cp));
    EXPECT_EQ(is_white_space(c.cp), c.white_space);
    EXPECT_EQ(is_combining_mark(c.cp), c.combining_mark);
    EXPECT_EQ(is_printable(c.cp), c.printable);
  }
}

TEST(UnicodeClass, AlphabeticAndNumeric) {
  struct Case {
    char32_t cp;
    bool alphabetic, numeric;
  } cases[] = {
      {U'a', true, false},    {U'Z', true, false},  {U'7', false, true},  {0xE9, true, false},
      {0x3B1, true, false},    // e acute, Greek alpha
      {0x4E2D, true, false},   // a CJK ideograph (Lo)
      {0x2160, true, true},    // Roman numeral one (Nl): both
      {0xB2, false, true},     // superscript two (No)
      {0x0663, false, true},   // Arabic-Indic digit three (Nd)
      {0x0301, false, false},  // a combining accent alone is neither
      {0x0345, true, false},   // combining ypogegrammeni is Other_Alphabetic
      {U'_', false, false},   {U'-', false, false}, {U' ', false, false}, {0x1F600, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.cp));
    EXPECT_EQ(is_alphabetic(c.cp), c.alphabetic);
    EXPECT_EQ(is_numeric(c.cp), c.numeric);
    EXPECT_EQ(is_alphanumeric(c.cp), c.alphabetic || c.numeric);
  }
}

}  // namespace
}  // namespace corvantix
