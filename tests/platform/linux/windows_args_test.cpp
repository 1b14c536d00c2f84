// Raw argument texts split as CommandLineToArgvW splits them.
#include "platform/linux/windows_args.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/process.h"

namespace corvantix::platform::linux_standin {
namespace {

using ::testing::ElementsAreArray;

// Checks the splitter from two sides: a table of raw texts with the arguments expected from each,
// and a round trip through quote_windows_arg. Each Split is one table row, with the raw text also
// printed when its row fails. The round trip needs no expected text, since whatever the quoting
// writes must split back into the list it came from.
struct Split {
  std::string text;
  std::vector<std::string> args;
};

TEST(WindowsArgs, SplitsByTheWindowsRules) {
  // Backslashes halve only before a quote: a\\"b c" gives a\b c, while a\\\b keeps all three.
  const Split cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"  lead  trail  ", {"lead", "trail"}},
      {"\"a b\" c", {"a b", "c"}},
      {"x\"a b\"y", {"xa by"}},
      {"\"\"", {""}},
      {"a \"\" b", {"a", "", "b"}},
      {"\\\\server\\share", {"\\\\server\\share"}},
      {"a\\\\\\b", {"a\\\\\\b"}},
      {"a\\\"b", {"a\"b"}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"a\\\\\\\"b", {"a\\\"b"}},
      {"\"a\"\"b\" c", {"a\"b c"}},  // "" inside quotes: a quote, and the quotes end
      {"\"a\"\"\"b\"", {"a\"b"}},
      {"\"unterminated arg", {"unterminated arg"}},
      {"/c \"echo hi & exit 3\"", {"/c", "echo hi & exit 3"}},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(split_windows_args(c.text), ElementsAreArray(c.args)) << c.text;
  }
}

TEST(WindowsArgs, UndoesWindowsQuoting) {
  const std::vector<std::string> args = {
      "plain", "with space", "", "quote\"inside", "trailing\\", "back\\\\\"slash", "tab\there"};
  std::string line;
  // The space after the last argument must not yield an extra empty one.
  for (const auto& a : args) line += quote_windows_arg(a) + " ";
  EXPECT_THAT(split_windows_args(line), ElementsAreArray(args));
}

}  // namespace
}  // namespace corvantix::platform::linux_standin
