#include "core/unicode_case.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"

namespace corvantix {
namespace {

std::string utf8(std::u32string_view chars) {
  return string_from_chars(std::vector<char32_t>(chars.begin(), chars.end()));
}

TEST(UnicodeCase, MapsWholeTextsByTheirFullMappings) {
  struct Case {
    std::string text, upper, lower;
  } cases[] = {
      {"Program Files (x86)", "PROGRAM FILES (X86)", "program files (x86)"},
      {"Àéîõü ÿ", "ÀÉÎÕÜ Ÿ", "àéîõü ÿ"},
      {"straße", "STRASSE", "straße"},
      {"ẞ", "ẞ", "ß"},  // capital sharp s lower-cases, the small one never upper-cases to it
      {"ﬃ", "FFI", "ﬃ"},
      {"İstanbul", "İSTANBUL", "i\u0307stanbul"},  // dotted capital I: "i" and a combining dot
      {"ısı", "ISI", "ısı"},                       // dotless i upper-cases to plain I
      {"IIi", "III", "iii"},                       // no Turkish rule: I is always i
      {"ǅemal", "ǄEMAL", "ǆemal"},                 // title-case digraph
      {"ΟΔΥΣΣΕΥΣ", "ΟΔΥΣΣΕΥΣ", "οδυσσευς"},
      {"\u0390", "\u0399\u0308\u0301", "\u0390"},  // ΐ: one code point upper-cases to three
      {"ᾳ", "ΑΙ", "ᾳ"},                            // ypogegrammeni becomes a capital iota
      {"Ꭰꭰᏸ", "ᎠᎠᏰ", "ꭰꭰᏸ"},           // Cherokee capitals and their small forms
      {"𐐀𐐨", "𐐀𐐀", "𐐨𐐨"},                          // Deseret, outside the Basic Multilingual Plane
      {"ა Ა Ⴀ", "Ა Ა Ⴀ", "ა ა ⴀ"},     // Georgian Mkhedruli, Mtavruli and Asomtavruli
      {"中文 😀 123", "中文 😀 123", "中文 😀 123"},
      {"", "", ""},
      // Invalid UTF-8 comes out as U+FFFD, one per maximal invalid subpart.
      {"a\xFF"
       "b",
       "A\uFFFDB", "a\uFFFDb"},
      {"\xC3"
       "x\xE2\x82",
       "\uFFFDX\uFFFD", "\uFFFDx\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unicode_upper(c.text), c.upper) << c.text;
    EXPECT_EQ(unicode_lower(c.text), c.lower) << c.text;
  }
}

TEST(UnicodeCase, LowerCasesACapitalSigmaByItsPlaceInTheWord) {
  struct Case {
    std::string text, lower;
  } cases[] = {
      {"ΟΔΟΣ", "οδος"},
      {"ΟΔΟΣ ΟΔΟΣ", "οδος οδος"},
      {"ΑΣΣ", "ασς"},
      {"Σ", "σ"},    // nothing cased before it
      {"ΣΑ", "σα"},  // word start
      {"1Σ", "1σ"},
      {"'Σ", "'σ"},                // an apostrophe is skipped, and then nothing cased is left
      {"ΑΣ1", "ας1"},              // a digit is not cased, so the word ends
      {"ΑΣ'", "ας'"},              // case-ignorable characters after the sigma are skipped ...
      {"ΑΣ'Α", "ασ'α"},            // ... so a letter after them continues the word
      {"ΑΣ.Α", "ασ.α"},            // the full stop too (as in "Ο.Σ.Α")
      {"ΑΣ\u00ADΑ", "ασ\u00ADα"},  // soft hyphen
      {"Α\u0301Σ", "α\u0301ς"},    // a combining mark between letter and sigma
      {"ΑΣ\u0301", "ας\u0301"},    // and after the sigma
      {"ΑΣ-", "ας-"},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_lower(c.text), c.lower) << c.text;
}

TEST(UnicodeCase, SimpleMappingsGiveOneCodePoint) {
  struct Case {
    char32_t cp, upper, lower;
  } cases[] = {
      {U'a', U'A', U'a'},
      {U'ß', U'ß', U'ß'},  // the upper case "SS" is two code points: no simple mapping
      {U'ẞ', U'ẞ', U'ß'},
      {U'İ', U'İ', U'i'},  // the full lower mapping adds a combining dot
      {U'ı', U'I', U'ı'},
      {U'ǅ', U'Ǆ', U'ǆ'},
      {U'ς', U'Σ', U'ς'},
      {U'Σ', U'Σ', U'σ'},
      {U'ᾳ', U'ᾼ', U'ᾳ'},  // full upper "ΑΙ", simple the title-case form
      {U'\u0345', U'\u0399', U'\u0345'},
      {U'Ω', U'Ω', U'ω'},  // ohm sign
      {U'K', U'K', U'k'},  // Kelvin sign
      {U'\U00010428', U'\U00010400', U'\U00010428'},
      {U'\U0001E922', U'\U0001E900', U'\U0001E922'},
      {U'中', U'中', U'中'},
      {0x0000, 0x0000, 0x0000},
      {0x10FFFF, 0x10FFFF, 0x10FFFF},
      {0xD800, 0xD800, 0xD800},  // a lone surrogate has no case
  };
  for (const auto& c : cases) {
    EXPECT_EQ(simple_upper(c.cp), c.upper) << std::hex << static_cast<std::uint32_t>(c.cp);
    EXPECT_EQ(simple_lower(c.cp), c.lower) << std::hex << static_cast<std::uint32_t>(c.cp);
  }
}

// Expected values are Python's str.upper() and str.lower() (Unicode 14.0) for code
// points whose mappings are the same in every later version.
TEST(UnicodeCase, AgreesWithPythonsStrUpperAndLower) {
  struct Case {
    char32_t cp;
    std::u32string_view upper, lower;
  } cases[] = {
      {U'A', U"A", U"a"},                  // latin capital letter a
      {U'z', U"Z", U"z"},                  // latin small letter z
      {U'\u00C0', U"\u00C0", U"\u00E0"},   // latin capital letter a with grave
      {U'\u00E9', U"\u00C9", U"\u00E9"},   // latin small letter e with acute
      {U'\u00FF', U"\u0178", U"\u00FF"},   // latin small letter y with diaeresis
      {U'\u0100', U"\u0100", U"\u0101"},   // latin capital letter a with macron
      {U'\u017F', U"S", U"\u017F"},        // latin small letter long s
      {U'\u01C4', U"\u01C4", U"\u01C6"},   // latin capital letter dz with caron
      {U'\u01C5', U"\u01C4", U"\u01C6"},   // latin capital letter d with small letter z with caron
      {U'\u01C6', U"\u01C4", U"\u01C6"},   // latin small letter dz with caron
      {U'\u01F0', U"J\u030C", U"\u01F0"},  // latin small letter j with caron
      {U'\u023A', U"\u023A", U"\u2C65"},   // latin capital letter a with stroke
      {U'\u0250', U"\u2C6F", U"\u0250"},   // latin small letter turned a
      {U'\u0345', U"\u0399", U"\u0345"},   // combining greek ypogegrammeni
      {U'\u037B', U"\u03FD", U"\u037B"},   // greek small reversed lunate sigma symbol
      {U'\u0386', U"\u0386", U"\u03AC"},   // greek capital letter alpha with tonos
      {U'\u03C2', U"\u03A3", U"\u03C2"},   // greek small letter final sigma
      {U'\u03D0', U"\u0392", U"\u03D0"},   // greek beta symbol
      {U'\u0401', U"\u0401", U"\u0451"},   // cyrillic capital letter io
      {U'\u0451', U"\u0401", U"\u0451"},   // cyrillic small letter io
      {U'\u04C0', U"\u04C0", U"\u04CF"},   // cyrillic letter palochka
      {U'\u0531', U"\u0531", U"\u0561"},   // armenian capital letter ayb
      {U'\u0587', U"\u0535\u0552", U"\u0587"},  // armenian small ligature ech yiwn
      {U'\u10A0', U"\u10A0", U"\u2D00"},        // georgian capital letter an
      {U'\u10D0', U"\u1C90", U"\u10D0"},        // georgian letter an
      {U'\u1C90', U"\u1C90", U"\u10D0"},        // georgian mtavruli capital letter an
      {U'\u13A0', U"\u13A0", U"\uAB70"},        // cherokee letter a
      {U'\u13F8', U"\u13F0", U"\u13F8"},        // cherokee small letter ye
      {U'\uAB70', U"\u13A0", U"\uAB70"},        // cherokee small letter a
      {U'\u1E9E', U"\u1E9E", U"\u00DF"},        // latin capital letter sharp s
      {U'\u1F80', U"\u1F08\u0399",
       U"\u1F80"},  // greek small letter alpha with psili and ypogegrammeni
      {U'\u1FB3', U"\u0391\u0399", U"\u1FB3"},  // greek small letter alpha with ypogegrammeni
      {U'\u1FFC', U"\u03A9\u0399", U"\u1FF3"},  // greek capital letter omega with prosgegrammeni
      {U'\u2126', U"\u2126", U"\u03C9"},        // ohm sign
      {U'\u212A', U"\u212A", U"k"},             // kelvin sign
      {U'\u2160', U"\u2160", U"\u2170"},        // roman numeral one
      {U'\u24D0', U"\u24B6", U"\u24D0"},        // circled latin small letter a
      {U'\u2C00', U"\u2C00", U"\u2C30"},        // glagolitic capital letter azu
      {U'\u2C30', U"\u2C00", U"\u2C30"},        // glagolitic small letter azu
      {U'\uA640', U"\uA640", U"\uA641"},        // cyrillic capital letter zemlya
      {U'\uA7AB', U"\uA7AB", U"\u025C"},        // latin capital letter reversed open e
      {U'\uFB03', U"FFI", U"\uFB03"},           // latin small ligature ffi
      {U'\uFF41', U"\uFF21", U"\uFF41"},        // fullwidth latin small letter a
      {U'\U00010400', U"\U00010400", U"\U00010428"},  // deseret capital letter long i
      {U'\U00010428', U"\U00010400", U"\U00010428"},  // deseret small letter long i
      {U'\U000104B0', U"\U000104B0", U"\U000104D8"},  // osage capital letter a
      {U'\U00010C80', U"\U00010C80", U"\U00010CC0"},  // old hungarian capital letter a
      {U'\U000118A0', U"\U000118A0", U"\U000118C0"},  // warang citi capital letter ngaa
      {U'\U0001E900', U"\U0001E900", U"\U0001E922"},  // adlam capital letter alif
      {U'\U0001E922', U"\U0001E900", U"\U0001E922"},  // adlam small letter alif
      {U'\u4E2D', U"\u4E2D", U"\u4E2D"},              // cjk unified ideograph-4e2d
      {U'\U0001F600', U"\U0001F600", U"\U0001F600"},  // grinning face
  };
  for (const auto& c : cases) {
    const std::string text = utf8(std::u32string_view(&c.cp, 1));
    EXPECT_EQ(unicode_upper(text), utf8(c.upper)) << std::hex << static_cast<std::uint32_t>(c.cp);
    EXPECT_EQ(unicode_lower(text), utf8(c.lower)) << std::hex << static_cast<std::uint32_t>(c.cp);
  }
}

}  // namespace
}  // namespace corvantix
