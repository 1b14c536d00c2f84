// The empty-folder search over generated trees: only the topmost folder of each empty
// subtree, what counts as content, the depth limit, the byte order and the cancel.
#include "disk/empty_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "disk/disk_tree.h"
#include "modules/scan_workers.h"
#include "support/temp_root.h"

namespace corvantix::disk {
namespace {

using testing::TempRoot;

struct Found {
  std::string relative;  // below the root, "\" between names
  std::uint32_t depth;
  bool operator==(const Found&) const = default;
};

std::vector<Found> found_below(const EmptyFoldersResult& result, const std::string& base) {
  std::vector<Found> out;
  for (const EmptyFolder& f : result.folders) {
    EXPECT_EQ(f.path.rfind(base + "\\", 0), 0u) << f.path;
    out.push_back({f.path.substr(base.size() + 1), f.depth});
  }
  return out;
}

std::string chain(int levels) {
  std::string out = "c";
  for (int level = 2; level <= levels; ++level) out += "/c";
  return out + "/";
}

TEST(EmptyFolders, ListsTheTopmostFolderOfEveryEmptySubtree) {
  struct Case {
    const char* label;
    std::vector<std::string> tree;
    std::string unreadable;  // a folder whose listing fails, below the root
    std::vector<Found> found;
    std::uint64_t scanned;
  } cases[] = {
      {"A holding only the empty B and C", {"A/B/", "A/C/"}, "", {{"A", 1}}, 3},
      {"A with a file and the empty B", {"A/f=1", "A/B/"}, "", {{"A\\B", 2}}, 2},
      {"an empty file is content", {"A/f=0"}, "", {}, 1},
      {"only .git", {"A/.git/"}, "", {}, 1},
      {"only $x", {"A/$x/"}, "", {}, 1},
      {"the names compare with their letter case",
       {"A/.GIT/", "B/cvs/"},
       "",
       {{"A", 1}, {"B", 1}},
       4},
      {"an unreadable folder is content of its parent", {"A/U/", "B/"}, "A\\U", {{"B", 1}}, 3},
      {"files in the root play no part", {"f=5", "E/"}, "", {{"E", 1}}, 1},
      {"a 64-deep empty chain is listed once", {chain(64)}, "", {{"c", 1}}, 64},
      {"a 65-deep empty chain is not", {chain(65)}, "", {}, 64},
      {"upper case sorts before lower case",
       {"alpha/", "Zeta/", "_x/"},
       "",
       {{"Zeta", 1}, {"_x", 1}, {"alpha", 1}},
       3},
      {"an empty root", {}, "", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempRoot root;
    const std::string base = root.path("t");
    testing::plant_tree(root, base, c.tree);
    const std::string unreadable = c.unreadable.empty() ? "" : base + "\\" + c.unreadable;
    const platform::FileSystem& fs = testing::watch_listing(root, unreadable, {}, true);
    const EmptyFoldersResult result = collect_empty_folders(fs, base, {});
    EXPECT_EQ(result.root, base);
    EXPECT_EQ(found_below(result, base), c.found);
    EXPECT_EQ(result.scanned, c.scanned);
    EXPECT_FALSE(result.cancelled);
  }
}

TEST(EmptyFolders, AMissingRootOrAFileRootFindsNothingAndFailsNothing) {
  TempRoot root;
  for (const std::string& start : {root.path("missing"), root.write("file.txt", "x")}) {
    SCOPED_TRACE(start);
    const EmptyFoldersResult result = collect_empty_folders(*root.ctx().fs, start, {});
    EXPECT_EQ(result.root, start);
    EXPECT_TRUE(result.folders.empty());
    EXPECT_EQ(result.scanned, 0u);
  }
}

TEST(EmptyFolders, AFolderHoldingOnlyALinkIsNotEmpty) {
  TempRoot root;
  const std::string base = root.path("t");
  testing::plant_tree(root, base, {"A/", "target/"});
  std::string why;
  if (!testing::make_folder_link(root, base + "\\target", base + "\\A\\l", why)) {
    GTEST_SKIP() << why;
  }
  const EmptyFoldersResult result = collect_empty_folders(*root.ctx().fs, base, {});
  EXPECT_EQ(found_below(result, base), (std::vector<Found>{{"target", 1}}));
}

TEST(EmptyFolders, ACancelListsOnlySubtreesExaminedInFull) {
  TempRoot root;
  const std::string base = root.path("t");
  testing::plant_tree(root, base, {"A/", "B/C/", "D/"});
  runtime::CancelFlag flag;
  // The flag is set while B is listed: C's check sees it, so B is cut short, and the
  // root's listing stops before D. On one worker, since more list folders ahead of the
  // search (the one-worker/many-worker test cancels at a point of the search's own).
  ScopedScanWorkers one(1);
  const platform::FileSystem& fs = testing::watch_listing(
      root, base + "\\B", [flag] { flag.cancel(); }, false);
  const EmptyFoldersResult result = collect_empty_folders(fs, base, flag);
  EXPECT_EQ(found_below(result, base), (std::vector<Found>{{"A", 1}}));
  EXPECT_EQ(result.scanned, 2u);
  EXPECT_TRUE(result.cancelled);
}

// Counts the listings of each kind and the metadata reads, by path.
class CountingListings final : public testing::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  Result<std::vector<platform::DirEntry>> list_dir(const std::string& p) const override {
    ++full_listings;
    return inner().list_dir(p);
  }
  Result<std::vector<platform::DirEntry>> list_dir_kinds(const std::string& p) const override {
    ++kinds_listings;
    return inner().list_dir_kinds(p);
  }
  Result<platform::FileInfo> stat(const std::string& p) const override {
    read_metadata.push_back(p);
    return inner().stat(p);
  }
  Result<platform::FileInfo> lstat(const std::string& p) const override {
    read_metadata.push_back(p);
    return inner().lstat(p);
  }
  mutable int full_listings = 0;
  mutable int kinds_listings = 0;
  mutable std::vector<std::string> read_metadata;
};

TEST(EmptyFolders, ReadsTheMetadataOfTheRootAndOfFoldersOnly) {
  TempRoot root;
  const std::string base = root.path("t");
  testing::plant_tree(root, base, {"A/f=1", "A/g=2", "A/B/", "h=3", "C/D/x=4"});
  auto counting = std::make_unique<CountingListings>(std::move(root.ctx().fs));
  const CountingListings& fs = *counting;
  root.ctx().fs = std::move(counting);  // the root still cleans up through it
  const EmptyFoldersResult result = collect_empty_folders(fs, base, {});
  EXPECT_EQ(found_below(result, base), (std::vector<Found>{{"A\\B", 2}}));
  // The kinds come with the listings; no file is looked at on its own.
  EXPECT_EQ(fs.full_listings, 0);
  EXPECT_EQ(fs.kinds_listings, 5);  // the root, A, B, C and D
  std::vector<std::string> read = fs.read_metadata;
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, (std::vector<std::string>{base, base + "\\A", base + "\\A\\B", base + "\\C",
                                            base + "\\C\\D"}));
}

}  // namespace
}  // namespace corvantix::disk
