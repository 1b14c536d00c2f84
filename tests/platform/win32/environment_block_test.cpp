/*
 * Checks how inherited entries and a list of changes become one environment block in the form
 * Windows takes: NAME=value strings, each ended by a NUL, with one more NUL after the last. The
 * table test builds a block, splits it again with entries_of and compares order and spelling.
 * Other tests cover the empty block, the refused names and values, and the reading of the live
 * environment.
 */
#include "platform/win32/environment_block.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include "core/text.h"
#include "platform/win32/wide.h"

namespace corvantix::platform::win32 {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Splits a block into UTF-8 entries after checking its two closing NULs. "A=1\0b=2\0\0" gives
// "A=1" and "b=2": each find stops at an entry's NUL, and the scan ends where an entry would start
// with one.
std::vector<std::string> entries_of(const std::wstring& block) {
  std::vector<std::string> entries;
  EXPECT_GE(block.size(), 2u);
  EXPECT_EQ(block.substr(block.size() - 2), std::wstring(2, L'\0'));
  for (size_t start = 0; start < block.size() && block[start] != L'\0';) {
    const size_t end = block.find(L'\0', start);
    entries.push_back(from_wide(block.substr(start, end - start)));
    start = end + 1;
  }
  return entries;
}

TEST(Win32EnvironmentBlock, MergesCaseInsensitivelyAndSortsWithoutRegardToCase) {
  struct Case {
    const char* what;
    std::vector<std::wstring> inherited;
    EnvChanges changes;
    std::vector<std::string> expected;
  };
  // The underscore is 0x5F, between upper case B (0x42) and lower case b (0x62). Comparing in
  // upper case therefore puts ab before a_x; comparing in lower case would swap them.
  const std::vector<Case> cases = {
      {"no changes keep the entries, sorted",
       {L"b=2", L"A=1", L"=C:=C:\\work"},
       {},
       {"=C:=C:\\work", "A=1", "b=2"}},
      {"a change replaces an entry of any case, in its own spelling",
       {L"Path=C:\\old", L"TEMP=C:\\t"},
       {{"PATH", "C:\\new"}},
       {"PATH=C:\\new", "TEMP=C:\\t"}},
      {"no value removes every spelling", {L"Foo=1", L"Zed=2"}, {{"FOO", std::nullopt}}, {"Zed=2"}},
      {"added names land in order; underscore sorts after letters as upper case",
       {L"B=1"},
       {{"a_x", "u"}, {"ab", "v"}, {"\xc3\xa9t\xc3\xa9", "\xe2\x82\xac"}},
       {"ab=v", "a_x=u", "B=1", "\xc3\xa9t\xc3\xa9=\xe2\x82\xac"}},
      {"an empty value is kept", {}, {{"EMPTY", ""}}, {"EMPTY="}},
  };
  for (const Case& c : cases) {
    auto block = build_environment_block(c.inherited, c.changes);
    ASSERT_TRUE(block) << c.what << ": " << block.error();
    EXPECT_THAT(entries_of(*block), ElementsAreArray(c.expected)) << c.what;
  }
}

// With no entry there is no entry's NUL to count on, so both closing NULs have to be written on
// purpose.
TEST(Win32EnvironmentBlock, EmptyBlockStillHasTwoNuls) {
  auto block = build_environment_block({L"ONLY=1"}, {{"only", std::nullopt}});
  ASSERT_TRUE(block) << block.error();
  EXPECT_EQ(*block, std::wstring(2, L'\0'));
}

TEST(Win32EnvironmentBlock, RefusesNamesAndValuesThatWouldChangeOtherEntries) {
  // The lengths are given because a string built from a plain literal would stop at the embedded
  // NUL and hide the case.
  const EnvChanges refused[] = {
      {{"", "x"}},
      {{"A=B", "x"}},
      {{std::string("A\0B", 3), "x"}},
      {{"A", std::string("x\0B=y", 5)}},
  };
  for (const EnvChanges& changes : refused) {
    auto block = build_environment_block({L"KEEP=1"}, changes);
    ASSERT_FALSE(block) << changes[0].first;
    EXPECT_THAT(block.error(), HasSubstr("invalid environment variable"));
  }
}

TEST(Win32EnvironmentBlock, CurrentEntriesHoldWhatWasSet) {
  SetEnvironmentVariableW(L"CVX_BLOCK_PROBE", L"v\u00e4lue");
  const auto entries = current_environment_entries();
  SetEnvironmentVariableW(L"CVX_BLOCK_PROBE", nullptr);
  EXPECT_THAT(entries, ::testing::Contains(std::wstring(L"CVX_BLOCK_PROBE=v\u00e4lue")));
  // Entries such as "=C:=C:\work" begin with an equals sign; a name cut at the first one would be
  // empty.
  for (const auto& e : entries) EXPECT_FALSE(environment_entry_name(e).empty());
}

}  // namespace
}  // namespace corvantix::platform::win32
