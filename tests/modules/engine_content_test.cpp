// The content engine on a private tree of small text and binary files.
#include "modules/engine_content.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/winpath.h"
#include "modules/cancel_after.h"
#include "modules/content_regex.h"
#include "modules/regex.h"
#include "modules/scan_hooks.h"
#include "settings/global_ignore_paths.h"
#include "support/temp_root.h"
#include "wire/json.h"

namespace corvantix {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TempRoot;
using ::testing::UnorderedElementsAre;

using testing::CancelAfter;

// Runs the content engine over small files in a temporary root and checks which files it reports,
// in what order and with which fields. A test writes files through root_, builds a ContentRule
// with rule() and hands it to run(), which wraps it in a manifest and collects the engine's log
// output; found() then cuts the result down to paths below the root. The fixture's tests need RE2,
// so a test outside it covers the build without that library, and another checks the binary-file
// test on its own.
class ContentEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests need no check of their own.
    if (!content_patterns_available()) GTEST_SKIP() << "this build has no RE2";
  }
  // The ignore list outlives the fixture. Clearing it here works even after a failed assertion, so
  // one test's ignored folders cannot hide files from the next.
  ~ContentEngine() override { settings::global_ignore_paths().replace({}); }

  ScanResult run(ContentRule rule) {
    Manifest m;
    m.id = "grep";
    m.name = "Grep";
    m.engine = EngineKind::content;
    m.content = std::move(rule);
    return run_content_engine(root_.ctx(), m,
                              {[this](std::string_view l) { lines_.emplace_back(l); }});
  }

  // Include globs and limits keep the defaults of ContentRule; a test changes them on the returned
  // value.
  static ContentRule rule(std::vector<std::string> paths, std::string pattern) {
    ContentRule r;
    r.paths = std::move(paths);
    r.pattern = std::move(pattern);
    return r;
  }

  // The tree's files relative to its root, for comparing results.
  std::vector<std::string> found(const ScanResult& r) const {
    std::vector<std::string> out;
    for (const ScanItem& item : r.items) {
      // The extra 1 drops the backslash after the root. substr throws when its start lies past the
      // end, so std::min turns a path that is too short into an empty string.
      out.push_back(item.path.substr(std::min(item.path.size(), root_.dir().size() + 1)));
    }
    return out;
  }

  void seed_tree() {
    root_.write("tree\\a.log", "ERROR at start\n");
    root_.write("tree\\sub\\b.log", "fine\nERROR on line two\n");
    root_.write("tree\\sub\\c.txt", "ERROR in a text file\n");
    // The length is spelled out because a literal with zero bytes would otherwise end at the first
    // one: 3 letters, 2 zeros and 5 letters make 10. Two zeros mark the file as binary, so no case
    // expects it.
    root_.write("tree\\two-nul.log", std::string("ERR\0\0ERROR", 10));
    root_.write("tree\\one-nul.log", std::string("\0ERROR", 6));
    // The zeros sit at offsets 4096 and 4097, just past the part looks_binary examines, so this
    // file is still searched.
    root_.write("tree\\late-nul.log", std::string(4096, 'x') + std::string("\0\0ERROR", 7));
    root_.write("tree\\latin1.log", "caf\xE9 ERROR");
    // Matches the pattern but lies in a cloud-sync folder, so it must be absent from each result.
    root_.write("tree\\OneDrive\\cloud.log", "ERROR in the cloud\n");
    root_.write("tree\\empty.log", "");
  }

  TempRoot root_;
  // Not cleared between runs, so a test that calls run() several times checks the output of all of
  // them together.
  std::vector<std::string> lines_;
};

TEST_F(ContentEngine, ReportsTheTextFilesWhosePatternMatches) {
  seed_tree();
  struct Case {
    std::string pattern;
    std::vector<std::string> include;
    std::vector<std::string> found;
  };
  // Globs are case-sensitive and use forward slashes, so "*.LOG" and "sub\*" select nothing, while
  // "*.txt" also reaches into sub. Without (?m), "^" matches only at the start of the file, which
  // drops sub\b.log. An empty pattern matches even an empty file, and one that does not compile
  // gives an empty result.
  const std::vector<Case> cases = {
      {"ERROR",
       {},
       {"tree\\a.log", "tree\\sub\\b.log", "tree\\sub\\c.txt", "tree\\one-nul.log",
        "tree\\late-nul.log", "tree\\latin1.log"}},
      {"^ERROR", {}, {"tree\\a.log", "tree\\sub\\c.txt"}},
      {"(?m)^ERROR", {}, {"tree\\a.log", "tree\\sub\\b.log", "tree\\sub\\c.txt"}},
      {"ERROR", {"*.txt"}, {"tree\\sub\\c.txt"}},
      {"ERROR", {"*.LOG"}, {}},
      {"ERROR", {"sub/*"}, {"tree\\sub\\b.log", "tree\\sub\\c.txt"}},
      {"ERROR", {"sub\\*"}, {}},
      {"caf\xC3\xA9", {}, {}},  // the Latin-1 byte reads as U+FFFD
      {"caf\xEF\xBF\xBD", {}, {"tree\\latin1.log"}},
      {"", {"empty.log", "a.log"}, {"tree\\a.log", "tree\\empty.log"}},
      {"(", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    ContentRule r = rule({root_.path("tree")}, c.pattern);
    r.include = c.include;
    const ScanResult result = run(r);
    EXPECT_THAT(found(result), ::testing::UnorderedElementsAreArray(c.found));
    std::uint64_t total = 0;
    for (const ScanItem& item : result.items) total += item.size;
    EXPECT_EQ(result.total_size, total);
  }
  // Holds for the pattern that does not compile as well: it fails without a log line.
  EXPECT_THAT(lines_, IsEmpty());
}

TEST_F(ContentEngine, ItemsCarryTheListingsFactsAndNoMeta) {
  const std::string file = root_.write("x.log", "ERROR\n");
  const ScanResult r = run(rule({file}, "ERROR"));
  EXPECT_EQ(r.module_id, "grep");
  EXPECT_EQ(r.module_name, "Grep");
  ASSERT_EQ(r.items.size(), 1u);
  const ScanItem& item = r.items[0];
  EXPECT_EQ(item.path, file);
  EXPECT_EQ(item.size, 6u);
  EXPECT_EQ(item.group, "Matched files");
  EXPECT_EQ(item.group_icon, "\U0001F50D");
  EXPECT_EQ(item.kind, ItemKind::file);
  EXPECT_EQ(item.value_name, std::nullopt);
  EXPECT_TRUE(item.meta.get().is_null());
  EXPECT_TRUE(item.last_modified.has_value());
  EXPECT_TRUE(item.last_accessed.has_value());
  EXPECT_EQ(item.id.size(), 36u);
  EXPECT_EQ(r.total_size, 6u);
}

TEST_F(ContentEngine, SizeLimitAndFileLimitCountOnlyWhatIsRead) {
  const std::string ten = root_.write("ten.log", "ERROR 7890");
  const std::string eleven = root_.write("eleven.log", "ERROR 78901");
  const std::string third = root_.write("third.log", "ERROR");

  // The 11-byte file comes first so that it would use up the single permitted file if it were
  // counted. The size limit is inclusive: 10 bytes pass a limit of 10.
  ContentRule sized = rule({eleven, ten}, "ERROR");
  sized.max_file_bytes = 10;
  sized.max_files = 1;  // the skipped 11-byte file does not count
  EXPECT_EQ(run(sized).items.size(), 1u);
  EXPECT_EQ(run(sized).items.at(0).path, ten);

  ContentRule limited = rule({ten, eleven, third}, "ERROR");
  limited.max_files = 2;
  std::vector<std::string> paths;
  for (const ScanItem& item : run(limited).items) paths.push_back(item.path);
  EXPECT_THAT(paths, ElementsAre(ten, eleven));  // walk order, not size order

  // Zero means no files at all, not "unlimited".
  limited.max_files = 0;
  EXPECT_THAT(run(limited).items, IsEmpty());
}

TEST_F(ContentEngine, ARootThatIsAFileIsMatchedWithAnEmptyRelativePath) {
  const std::string file = root_.write("single.log", "ERROR");
  ContentRule r = rule({file}, "ERROR");
  EXPECT_EQ(run(r).items.size(), 1u);
  // The glob has only the empty relative path to match, so it rejects a file that was reported
  // without it.
  r.include = {"*.log"};
  EXPECT_THAT(run(r).items, IsEmpty());
}

TEST_F(ContentEngine, IgnoredCloudAndMissingPlacesAreNeverOpened) {
  seed_tree();
  // Written in upper case although the folder is "tree\sub": ignored paths match regardless of
  // case.
  settings::global_ignore_paths().replace(
      settings::normalize_ignore_paths({root_.path("TREE\\SUB")}));
  // The missing root comes first to show that it does not end the scan of the next one.
  ContentRule r = rule({root_.path("missing"), root_.path("tree")}, "ERROR");
  r.include = {"*.log"};
  EXPECT_THAT(found(run(r)), UnorderedElementsAre("tree\\a.log", "tree\\one-nul.log",
                                                  "tree\\late-nul.log", "tree\\latin1.log"));
}

TEST_F(ContentEngine, CancelReturnsWhatWasFoundSoFar) {
  std::vector<std::string> roots;
  for (const char* name : {"1.log", "2.log", "3.log"}) roots.push_back(root_.write(name, "ERROR"));
  // Each root is a single file, so results follow the order of the roots and the two found before
  // the stop are known exactly.
  CancelAfter sink(3);
  ScopedScanProgress scope(sink);
  std::vector<std::string> paths;
  for (const ScanItem& item : run(rule(roots, "ERROR")).items) paths.push_back(item.path);
  EXPECT_THAT(paths, ElementsAre(roots[0], roots[1]));
}

TEST_F(ContentEngine, NoRuleFindsNothing) {
  Manifest m;
  m.id = "grep";
  m.engine = EngineKind::content;
  const ScanResult r = run_content_engine(root_.ctx(), m);
  EXPECT_THAT(r.items, IsEmpty());
  EXPECT_EQ(r.total_size, 0u);
}

TEST(ContentEngineWithoutRe2, SaysWhyItFindsNothing) {
  if (content_patterns_available()) GTEST_SKIP() << "this build has RE2";
  // The fixture would skip itself in this build, so the test makes its own root.
  TempRoot root;
  root.write("a.log", "ERROR");
  Manifest m;
  m.id = "grep";
  ContentRule r;
  r.paths = {root.dir()};
  r.pattern = "ERROR";
  m.content = r;
  std::vector<std::string> lines;
  const ScanResult result =
      run_content_engine(root.ctx(), m, {[&](std::string_view l) { lines.emplace_back(l); }});
  EXPECT_THAT(result.items, IsEmpty());
  EXPECT_THAT(lines, ElementsAre("[corvantix] content module grep skipped: " +
                                 std::string(kRegexUnavailable) + "\n"));
}

TEST(ContentBinaryTest, CountsZeroBytesInTheFirst4096Only) {
  EXPECT_FALSE(looks_binary(""));
  EXPECT_FALSE(looks_binary(std::string("a\0b", 3)));
  EXPECT_TRUE(looks_binary(std::string("\0\0", 2)));
  // 4094 + 2 = 4096, so both zeros are inside the examined part. With 4095 letters the second zero
  // falls outside, and the one that is left is not enough.
  EXPECT_TRUE(looks_binary(std::string(4094, 'x') + std::string("\0\0", 2)));
  EXPECT_FALSE(looks_binary(std::string(4095, 'x') + std::string("\0\0", 2)));
}

}  // namespace
}  // namespace corvantix
