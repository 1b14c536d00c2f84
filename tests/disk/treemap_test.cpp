// The treemap over trees planted on the stand-in drive: the per-child sums, the cut to
// topN, the depth limit, links, the missing root, cancels and the paced progress.
#include "disk/treemap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "disk/disk_tree.h"
#include "modules/scan_workers.h"
#include "support/temp_root.h"
#include "wire/json.h"

namespace corvantix::disk {
namespace {

using testing::TempRoot;
using wire::Json;

// Trees of known sizes are planted below a temporary root, walked by scan_treemap, and compared as
// a total and a list of children. The scan helper makes the call, collects the progress payloads,
// and lets a test pass its own cancel flag and clock, so that stopping and timing do not depend on
// the machine. children_of then reduces the result to values that compare with ==, checking the
// node paths on the way. Since whole vectors are compared, the order of the children is part of
// what the tests fix.
struct Child {
  std::string name;
  std::uint64_t size;
  bool is_dir;
  bool operator==(const Child&) const = default;
};

std::vector<Child> children_of(const TreemapResult& result, const std::string& root) {
  std::vector<Child> out;
  for (const TreemapNode& node : result.children) {
    // The check does not end the test, so a wrong path is reported along with any difference in
    // the lists. In the trailing-separator case the caller passes the root without its suffix, so
    // the separator must not be doubled in the path.
    EXPECT_EQ(node.path, winpath::join(root, node.name));
    out.push_back({node.name, node.size_bytes, node.is_dir});
  }
  return out;
}

struct Scan {
  Result<TreemapResult> result;
  std::vector<std::string> events;
};

Scan scan(const platform::FileSystem& fs, const std::string& root, std::uint64_t top_n,
          runtime::CancelFlag flag = {}, SteadyClock clock = steady_now) {
  // The error is a placeholder until the walk has answered. The payload lambda holds out by
  // reference, so it may only be called while this function runs.
  Scan out{make_error("not run"), {}};
  const TreemapRun run{fs, flag, [&](std::string payload) { out.events.push_back(payload); },
                       clock};
  out.result = scan_treemap(run, root, top_n);
  return out;
}

TEST(Treemap, SumsTheFilesOfEachTopLevelChildLargestFirstCutToTopN) {
  // Sizes differ, so the order is fixed.
  const std::vector<std::string> tree = {
      "docs/a.txt=10",   "docs/deep/er/b.bin=25", "music/c.mp3=7",   "only-empty/x/",
      "only-empty/y/z/", "loose.iso=12",          "empty-file.txt=0"};
  struct Case {
    const char* label;
    std::vector<std::string> tree;
    std::string root_suffix;  // after the planted folder
    std::uint64_t top_n;
    // The sum before the cut: 10 + 25 + 12 + 7 + 0 = 54, also when topN is 2 or 0. Of the children
    // without bytes, empty-file.txt is kept as a file of size 0, while only-empty, which holds no
    // file at any depth, is left out.
    std::uint64_t total;
    std::vector<Child> children;
  } cases[] = {
      {"an empty folder", {}, "", 10, 0, {}},
      {"every child",
       tree,
       "",
       10,
       54,
       {{"docs", 35, true},
        {"loose.iso", 12, false},
        {"music", 7, true},
        {"empty-file.txt", 0, false}}},
      {"topN cuts without a remainder",
       tree,
       "",
       2,
       54,
       {{"docs", 35, true}, {"loose.iso", 12, false}}},
      {"topN 0", tree, "", 0, 54, {}},
      {"a trailing separator", {"a/b=3"}, "\\", 5, 3, {{"a", 3, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempRoot root;
    const std::string base = root.path("t");
    testing::plant_tree(root, base, c.tree);
    const Scan s = scan(*root.ctx().fs, base + c.root_suffix, c.top_n);
    ASSERT_TRUE(s.result) << s.result.error();
    // The root comes back as it was passed in, with its trailing separator.
    EXPECT_EQ(s.result->root, base + c.root_suffix);
    EXPECT_EQ(s.result->total_size, c.total);
    EXPECT_EQ(children_of(*s.result, base), c.children);
    EXPECT_EQ(s.events, std::vector<std::string>{}) << "a short walk sends no event";
  }
}

TEST(Treemap, ARootThatIsAFileIsItsOwnTotalWithoutChildren) {
  TempRoot root;
  const std::string file = root.write("one.bin", std::string(42, 'x'));
  const Scan s = scan(*root.ctx().fs, file, 10);
  ASSERT_TRUE(s.result) << s.result.error();
  EXPECT_EQ(s.result->total_size, 42u);
  EXPECT_TRUE(s.result->children.empty());
}

TEST(Treemap, AMissingRootIsTheOneError) {
  TempRoot root;
  const Scan s = scan(*root.ctx().fs, root.path("nowhere"), 10);
  ASSERT_FALSE(s.result);
  EXPECT_EQ(s.result.error(), "path does not exist");
}

TEST(Treemap, LinksBelowTheRootAreNotFollowedWhileALinkedRootIs) {
  TempRoot root;
  // These 1500 bytes lie outside t, so following a link to them would push the total above the
  // expected 4 + 6 = 10.
  testing::plant_tree(root, root.path("elsewhere"), {"big.bin=1000", "sub/more.bin=500"});
  testing::plant_tree(root, root.path("t"), {"real/a=4", "mixed/b=6"});
  std::string why;
  // Where links cannot be created, the test is skipped with the reason left in why.
  if (!testing::make_folder_link(root, root.path("elsewhere"), root.path("t\\link"), why) ||
      !testing::make_folder_link(root, root.path("elsewhere\\sub"), root.path("t\\mixed\\in"),
                                 why) ||
      !testing::make_folder_link(root, root.path("t"), root.path("t-link"), why)) {
    GTEST_SKIP() << why;
  }
  // A folder whose sole entry is a link has no counted file, so it is missing from the children
  // just like an empty one.
  ASSERT_TRUE(root.ctx().fs->create_directories(root.path("t\\only-links")));
  ASSERT_TRUE(
      testing::make_folder_link(root, root.path("elsewhere"), root.path("t\\only-links\\l"), why));
  // Started at the link, the walk must give the same sums, but with node paths below t-link and
  // not below the folder it points to.
  for (const std::string& start : {root.path("t"), root.path("t-link")}) {
    SCOPED_TRACE(start);
    const Scan s = scan(*root.ctx().fs, start, 10);
    ASSERT_TRUE(s.result) << s.result.error();
    EXPECT_EQ(s.result->total_size, 10u);
    EXPECT_EQ(children_of(*s.result, start),
              (std::vector<Child>{{"mixed", 6, true}, {"real", 4, true}}));
  }
}

TEST(Treemap, AFileMoreThan512LevelsBelowTheRootIsNotCounted) {
  TempRoot root;
  // deep\d\d...: the file at level 512 counts, the one at level 513 does not.
  std::string chain = "deep";
  // The chain starts at level 1 with deep and gains 510 folders, ending at level 511. A file
  // directly in it is at level 512, and one more folder puts the other file at 513.
  for (int level = 2; level < 512; ++level) chain += "/d";
  testing::plant_tree(root, root.path("t"), {chain + "/at512=3", chain + "/d/at513=100"});
  const Scan s = scan(*root.ctx().fs, root.path("t"), 10);
  ASSERT_TRUE(s.result) << s.result.error();
  EXPECT_EQ(s.result->total_size, 3u);
  EXPECT_EQ(children_of(*s.result, root.path("t")), (std::vector<Child>{{"deep", 3, true}}));
}

TEST(Treemap, ACancelStopsAtTheNextEntryAndAnswersWhatWasSummed) {
  TempRoot root;
  const std::string base = root.path("t");
  testing::plant_tree(root, base, {"a/x=5", "b/y=7", "c=9"});
  {
    SCOPED_TRACE("cancelled before the walk");
    runtime::CancelFlag flag;
    flag.cancel();
    const Scan s = scan(*root.ctx().fs, base, 10, flag);
    ASSERT_TRUE(s.result) << s.result.error();
    // A cancelled walk is still a success; it merely holds what was summed until then, here
    // nothing.
    EXPECT_EQ(s.result->total_size, 0u);
    EXPECT_TRUE(s.result->children.empty());
  }
  {
    SCOPED_TRACE("cancelled as the walk lists b");
    // On one worker, since more list folders ahead of the walk (the one-worker/many-worker
    // test cancels at a point of the walk's own).
    ScopedScanWorkers one(1);
    runtime::CancelFlag flag;
    // The hook and the scan get copies of the flag, so the test relies on copies sharing one
    // state. By the time b is listed, a has given its 5 bytes; y and c are not reached.
    const platform::FileSystem& fs = testing::watch_listing(
        root, base + "\\b", [flag] { flag.cancel(); }, false);
    const Scan s = scan(fs, base, 10, flag);
    ASSERT_TRUE(s.result) << s.result.error();
    EXPECT_EQ(s.result->total_size, 5u);
    EXPECT_EQ(children_of(*s.result, base), (std::vector<Child>{{"a", 5, true}}));
  }
}

TEST(Treemap, ProgressFollowsACountedFileOnceStrictlyMoreThan250msHavePassed) {
  TempRoot root;
  const std::string base = root.path("t");
  // Equal sizes: the listing order does not matter.
  testing::plant_tree(root, base, {"a=3", "b=3", "c=3", "d=3"});
  // The start, then one reading after each counted file.
  const std::vector<int> readings_ms = {0, 250, 251, 400, 502};
  std::size_t next = 0;
  const SteadyTime t0 = steady_now();
  const Scan s = scan(*root.ctx().fs, base, 10, {}, [&] {
    // The index stops at the last reading, so an extra call would not throw but show up in next.
    // Five calls are expected: one at the start and four for the files. The gaps measured are 250,
    // 251, 149 and 251 ms, which gives events after the second and the fourth file, at 6 and 12
    // bytes.
    const int ms = readings_ms.at(std::min(next++, readings_ms.size() - 1));
    return t0 + std::chrono::milliseconds(ms);
  });
  ASSERT_TRUE(s.result) << s.result.error();
  EXPECT_EQ(next, readings_ms.size());
  // 250 ms is not enough; 251 is; the next interval starts there, so 400 is too early
  // and 502 is again more than 250 ms later. Nothing marks the end.
  EXPECT_EQ(s.events, (std::vector<std::string>{R"({"files":2,"totalBytes":6})",
                                                R"({"files":4,"totalBytes":12})"}));
}

}  // namespace
}  // namespace corvantix::disk
