// Normalising the pushed ignore paths and matching scan paths against them.
#include "settings/global_ignore_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvantix::settings {
namespace {

// The stored form has its outer white space trimmed, slashes turned into backslashes, ASCII
// letters lowered and trailing separators reduced to one; the shown form leaves that last one off.
// A path with nothing but separators and white space becomes empty.
TEST(GlobalIgnorePaths, NormalisesEachPathToItsStoredAndShownForm) {
  struct Case {
    std::string given;
    std::string stored;  // empty: dropped
    std::string shown;
  };
  // Some literals are split after a hex escape because the b that follows would otherwise be read
  // as another hex digit.
  const Case cases[] = {
      {"  C:/Temp/Cache//  ", "c:\\temp\\cache\\", "c:\\temp\\cache"},
      {"C:\\", "c:\\", "c:"},
      {"c://data", "c:\\\\data\\", "c:\\\\data"},  // inner separators are not merged
      {"D:\\\xC3\x9C"
       "ber",
       "d:\\\xC3\x9C"
       "ber\\",
       "d:\\\xC3\x9C"
       "ber"},  // only ASCII lowered
      {"C:\\Program Files", "c:\\program files\\", "c:\\program files"},
      {"\t\xC2\xA0"
       "E:\\X\xE3\x80\x80\n",
       "e:\\x\\", "e:\\x"},  // no-break and ideographic space
      {"  ", "", ""},
      {"", "", ""},
      {"\\\\\\", "", ""},
      {"//", "", ""},
      {" /\\/ ", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_ignore_path(c.given), c.stored) << c.given;
    GlobalIgnorePaths list;
    list.replace(normalize_ignore_paths({c.given}));
    // A path that normalises to nothing must leave no entry in the list, not an empty one.
    const std::vector<std::string> want =
        c.stored.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.shown};
    EXPECT_EQ(list.display_entries(), want) << c.given;
  }
}

TEST(GlobalIgnorePaths, KeepsOrderAndDuplicatesAndReplacesWhole) {
  GlobalIgnorePaths list;
  // "a" and "A" normalise to the same text and both stay; the blank is dropped without disturbing
  // the order.
  list.replace(normalize_ignore_paths({"a", " ", "A", "b/"}));
  EXPECT_EQ(list.display_entries(), (std::vector<std::string>{"a", "a", "b"}));
  // Both paths normalise to nothing, so the earlier entries are replaced by an empty list.
  list.replace(normalize_ignore_paths({"//", ""}));
  EXPECT_TRUE(list.display_entries().empty());
  EXPECT_FALSE(list.covers("a\\x"));
}

// The closing separator matters: "c:\temp\" is not a prefix of "c:\temporary\x", though plain
// "c:\temp" would be. The folder itself must still count when it is given without one.
TEST(GlobalIgnorePaths, CoversTheFolderAndBelowButNoSibling) {
  GlobalIgnorePaths list;
  list.replace(normalize_ignore_paths({"C:\\Temp",
                                       "D:\\\xC3\x9C"
                                       "ber"}));
  struct Case {
    std::string path;
    bool ignored;
  };
  const Case cases[] = {
      {"C:\\Temp", true},
      {"C:/TEMP/a.txt", true},
      {"c:\\temp\\sub\\b.log", true},
      {"c:\\temp\\", true},
      {"C:\\Temporary\\x", false},
      {"C:\\Temporary", false},
      {"\\\\?\\C:\\Temp\\x", false},  // another spelling of the place is not folded
      {"C:\\TEMP~1\\x", false},
      {"d:\\\xC3\x9C"
       "ber\\f",
       true},
      {"d:\\\xC3\xBC"
       "ber\\f",
       false},  // non-ASCII case is not folded
      {"", false},
      {"C:", false},
  };
  for (const Case& c : cases) EXPECT_EQ(list.covers(c.path), c.ignored) << c.path;
}

TEST(GlobalIgnorePaths, AnEmptyListIgnoresNothing) {
  GlobalIgnorePaths list;
  for (const char* path : {"", "\\", "C:\\", "c:\\temp\\x"})
    EXPECT_FALSE(list.covers(path)) << path;
}

TEST(GlobalIgnorePaths, TheProcessWideListIsWhatScansAsk) {
  global_ignore_paths().replace(normalize_ignore_paths({"C:\\Cache"}));
  EXPECT_TRUE(is_globally_ignored("c:/cache/x.bin"));
  EXPECT_FALSE(is_globally_ignored("c:/cached/x.bin"));
  // The list outlives this test, so it is emptied again to keep the entry from affecting others in
  // the same process.
  global_ignore_paths().replace({});
  EXPECT_FALSE(is_globally_ignored("c:/cache/x.bin"));
}

}  // namespace
}  // namespace corvantix::settings
