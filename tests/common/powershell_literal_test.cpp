// PowerShell single-quoted literals: whatever the text, PowerShell reads the literal back
// as exactly that text and nothing after it runs as code.
#include "common/powershell_literal.h"

#include <gtest/gtest.h>

#include "support/powershell_literal_reader.h"

namespace corvantix {
namespace {

TEST(PowerShellLiteral, EveryQuoteCharacterIsDoubledAndTheTextReadsBackWhole) {
  struct Case {
    const char* label;
    std::string text;
    std::string literal;
  };
  const Case cases[] = {
      {"plain", "C:\\Temp\\a b.json", "'C:\\Temp\\a b.json'"},
      {"empty", "", "''"},
      {"apostrophe", "O'Brien", "'O''Brien'"},
      {"left single quote", "a\u2018b", "'a\u2018\u2018b'"},
      {"right single quote", "O\u2019Brien", "'O\u2019\u2019Brien'"},
      {"low single quote", "a\u201Ab", "'a\u201A\u201Ab'"},
      {"reversed single quote", "a\u201Bb", "'a\u201B\u201Bb'"},
      {"code after a closing quote", "x\u2019; Remove-Item C:\\ #",
       "'x\u2019\u2019; Remove-Item C:\\ #'"},
      {"quotes at both ends", "'\u2019", "'''\u2019\u2019'"},
      {"double quotes and dollars stay", "\"$env:x\"", "'\"$env:x\"'"},
  };
  for (const Case& c : cases) {
    const std::string literal = powershell_single_quoted(c.text);
    EXPECT_EQ(literal, c.literal) << c.label;
    auto read = testing::read_powershell_literal(literal, 0);
    ASSERT_TRUE(read) << c.label;
    EXPECT_EQ(read->value, c.text) << c.label;
    EXPECT_EQ(read->end, literal.size()) << c.label;
  }
}

TEST(PowerShellLiteral, BytesThatAreNotUtf8BecomeTheReplacementCharacter) {
  EXPECT_EQ(powershell_single_quoted_content("a\xFF'b"), "a\uFFFD''b");
}

TEST(PowerShellLiteral, TheReaderEndsALiteralAtAnyUnpairedQuote) {
  // Shows what the doubling prevents: the typographic quote alone ends the literal.
  const std::string naive = "'O\u2019Brien'";
  auto read = testing::read_powershell_literal(naive, 0);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->value, "O");
  EXPECT_EQ(naive.substr(read->end), "Brien'");
}

}  // namespace
}  // namespace corvantix
