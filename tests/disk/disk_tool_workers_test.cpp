// The treemap, the empty-folder search and the duplicate finder give the same result, in
// the same order, whether their folders are listed on one thread or on many: on one
// generated tree with a folder link, a folder that cannot be listed, and a stop in the
// middle (a cancel seen at a point of the walk's own order; the finder's file cap).
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "disk/disk_tree.h"
#include "disk/empty_folders.h"
#include "disk/treemap.h"
#include "duplicates/finder.h"
#include "modules/scan_workers.h"
#include "support/forwarding_file_system.h"
#include "support/temp_root.h"

namespace corvantix::disk {
namespace {

using testing::TempRoot;

constexpr std::size_t kManyWorkers = 8;

// Sets the armed flag when the metadata of `folder` is read: the empty-folder search
// reads a folder's own metadata on its one thread, in its order, just before its check.
class CancelAtMetadata final : public testing::ForwardingFileSystem {
 public:
  CancelAtMetadata(std::unique_ptr<platform::FileSystem> inner, std::string folder)
      : ForwardingFileSystem(std::move(inner)), folder_(std::move(folder)) {}
  Result<platform::FileInfo> lstat(const std::string& p) const override {
    if (armed && winpath::same_path(p, folder_)) armed->cancel();
    return inner().lstat(p);
  }
  std::optional<runtime::CancelFlag> armed;

 private:
  std::string folder_;
};

class DiskToolWorkers : public ::testing::Test {
 protected:
  // Five top folders of four sub-folders of 80 files each (1,600 files: more than the
  // finder's smallest cap), whose contents repeat every 40 files and whose sizes repeat
  // every 20, so equal sizes hold both copies and different content; empty folders,
  // some nested, beside files and alone.
  DiskToolWorkers() {
    std::vector<std::string> rows;
    int n = 0;
    for (int a = 0; a < 5; ++a) {
      const std::string top = "A" + std::to_string(a) + "/";
      rows.push_back(top + "loose" + std::to_string(a) + "=" + std::to_string(3 + a));
      rows.push_back(top + "empty/");
      rows.push_back(top + "nested/x/y/");
      for (int b = 0; b < 4; ++b) {
        const std::string sub = top + "s" + std::to_string(b) + "/";
        if (b % 2 == 0) rows.push_back(sub + "e" + std::to_string(b) + "/");
        for (int f = 0; f < 80; ++f, ++n) {
          rows.push_back(sub + "f" + std::to_string(n) + "=" + std::to_string(10 + n % 20));
        }
      }
    }
    base_ = root_.path("t");
    testing::plant_tree(root_, base_, rows);
    // Every other run of 20 files gets another letter: equal sizes, other content.
    for (int m = 0; m < n; ++m) {
      if ((m / 20) % 2 == 0) continue;
      root_.write("t\\A" + std::to_string(m / 320) + "\\s" + std::to_string((m / 80) % 4) + "\\f" +
                      std::to_string(m),
                  std::string(static_cast<std::size_t>(10 + m % 20), 'y'));
    }
    std::string why;  // where links cannot be made (Wine) the tree has none
    testing::make_folder_link(root_, base_ + "\\A1", base_ + "\\A0\\link", why);
    testing::watch_listing(root_, base_ + "\\A2\\s1", {}, true);
    auto cancelling =
        std::make_unique<CancelAtMetadata>(std::move(root_.ctx().fs), base_ + "\\A1\\s2");
    cancelling_ = cancelling.get();
    root_.ctx().fs = std::move(cancelling);  // the root still cleans up through it
  }

  TempRoot root_;
  std::string base_;
  CancelAtMetadata* cancelling_ = nullptr;
};

struct TreemapRunOut {
  std::uint64_t total = 0;
  std::vector<TreemapNode> children;
  std::vector<std::string> events;
  bool operator==(const TreemapRunOut&) const = default;
};

// With a clock that moves 100 ms at each reading, and a cancel at reading `cancel_at`
// (0: none); the treemap reads it once at the start and once after each counted file.
TreemapRunOut treemap_with(std::size_t workers, const platform::FileSystem& fs,
                           const std::string& root, int cancel_at) {
  ScopedScanWorkers scoped(workers);
  TreemapRunOut out;
  runtime::CancelFlag flag;
  int readings = 0;
  const SteadyTime t0 = steady_now();
  const TreemapRun run{fs, flag, [&](std::string payload) { out.events.push_back(payload); },
                       [&] {
                         if (++readings == cancel_at) flag.cancel();
                         return t0 + std::chrono::milliseconds(100 * readings);
                       }};
  auto result = scan_treemap(run, root, 100);
  EXPECT_TRUE(result) << result.error();
  if (!result) return out;
  out.total = result->total_size;
  out.children = result->children;
  return out;
}

TEST_F(DiskToolWorkers, TheTreemapAgrees) {
  const platform::FileSystem& fs = *root_.ctx().fs;
  const TreemapRunOut one = treemap_with(1, fs, base_, 0);
  const TreemapRunOut many = treemap_with(kManyWorkers, fs, base_, 0);
  ASSERT_EQ(one.children.size(), 5u);
  EXPECT_FALSE(one.events.empty());
  EXPECT_TRUE(one == many);

  // After the 700th file: A0 and A1 whole, A2 in part.
  const TreemapRunOut one_cut = treemap_with(1, fs, base_, 701);
  const TreemapRunOut many_cut = treemap_with(kManyWorkers, fs, base_, 701);
  EXPECT_GT(one_cut.total, 0u);
  EXPECT_LT(one_cut.total, one.total);
  EXPECT_EQ(one_cut.children.size(), 3u);
  EXPECT_TRUE(one_cut == many_cut);
}

EmptyFoldersResult empty_folders_with(std::size_t workers, const platform::FileSystem& fs,
                                      const std::string& root, const runtime::CancelFlag& flag) {
  ScopedScanWorkers scoped(workers);
  EmptyFoldersResult result = collect_empty_folders(fs, root, flag);
  result.elapsed_ms = 0;
  return result;
}

void expect_same(const EmptyFoldersResult& a, const EmptyFoldersResult& b) {
  EXPECT_EQ(a.folders, b.folders);
  EXPECT_EQ(a.scanned, b.scanned);
  EXPECT_EQ(a.cancelled, b.cancelled);
}

TEST_F(DiskToolWorkers, TheEmptyFolderSearchAgrees) {
  const platform::FileSystem& fs = *root_.ctx().fs;
  const EmptyFoldersResult one = empty_folders_with(1, fs, base_, {});
  const EmptyFoldersResult many = empty_folders_with(kManyWorkers, fs, base_, {});
  // Per top folder "empty", "nested" and two "e" folders; none below the link or in the
  // unlistable folder.
  ASSERT_EQ(one.folders.size(), 20u);
  expect_same(one, many);

  // Cancelled as the search comes to A1\s2: A0 and half of A1 searched in full.
  auto cancelled_run = [&](std::size_t workers) {
    runtime::CancelFlag flag;
    cancelling_->armed = flag;
    EmptyFoldersResult result = empty_folders_with(workers, fs, base_, flag);
    cancelling_->armed.reset();
    return result;
  };
  const EmptyFoldersResult one_cut = cancelled_run(1);
  const EmptyFoldersResult many_cut = cancelled_run(kManyWorkers);
  EXPECT_TRUE(one_cut.cancelled);
  EXPECT_FALSE(one_cut.folders.empty());
  EXPECT_LT(one_cut.folders.size(), one.folders.size());
  expect_same(one_cut, many_cut);
}

// The finder's result with the group ids and the time spent cleared.
struct FinderOut {
  std::vector<std::vector<duplicates::DuplicateFile>> files;
  std::vector<std::uint64_t> sizes;
  std::vector<std::optional<platform::Sha256Digest>> digests;
  std::uint64_t visited = 0, hashed = 0, errors = 0;
  bool capped = false;
  bool operator==(const FinderOut&) const = default;
};

FinderOut finder_with(std::size_t workers, platform::Context& ctx, const std::string& root,
                      std::uint64_t max_files) {
  ScopedScanWorkers scoped(workers);
  duplicates::ScanOptions options;
  options.roots = {root};
  options.min_size_bytes = 1;
  options.max_files = max_files;
  const duplicates::DuplicateScanResult result = duplicates::find_duplicates(ctx, options);
  FinderOut out;
  for (const duplicates::DuplicateGroup& group : result.groups) {
    out.files.push_back(group.files);
    out.sizes.push_back(group.size_each);
    out.digests.push_back(group.digest);
  }
  out.visited = result.files_visited;
  out.hashed = result.files_hashed;
  out.errors = result.errors;
  out.capped = result.capped;
  return out;
}

TEST_F(DiskToolWorkers, TheDuplicateFinderAgrees) {
  const FinderOut one = finder_with(1, root_.ctx(), base_, 1'000'000);
  const FinderOut many = finder_with(kManyWorkers, root_.ctx(), base_, 1'000'000);
  ASSERT_GE(one.files.size(), 40u);
  EXPECT_FALSE(one.capped);
  EXPECT_TRUE(one == many);

  // The smallest cap stops the walk inside A3.
  const FinderOut one_cut = finder_with(1, root_.ctx(), base_, 1'000);
  const FinderOut many_cut = finder_with(kManyWorkers, root_.ctx(), base_, 1'000);
  EXPECT_TRUE(one_cut.capped);
  EXPECT_EQ(one_cut.visited, 1'000u);
  EXPECT_TRUE(one_cut == many_cut);
}

}  // namespace
}  // namespace corvantix::disk
