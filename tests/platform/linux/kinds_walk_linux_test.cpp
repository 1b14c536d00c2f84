// A walk that lists kinds only and stats just the entries its engine asks for: the stat
// of those entries is taken folder by folder, an entry gone since the listing is left
// out as a full listing leaves it out, one whose stat fails otherwise is marked unread,
// and the rest keep their kinds alone.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "modules/scan_workers.h"
#include "modules/tree_walk.h"
#include "support/forwarding_file_system.h"
#include "support/temp_root.h"

namespace corvantix {
namespace {

// The stand-in's own listing and stats, but for the names given an error in place of
// the stat, as if the entry went away or could not be read in between.
class StatFailures final : public testing::ForwardingFileSystem {
 public:
  StatFailures(std::unique_ptr<platform::FileSystem> inner,
               std::map<std::string, std::string> errors)
      : ForwardingFileSystem(std::move(inner)), errors_(std::move(errors)) {}
  Result<std::vector<platform::DirEntry>> list_dir_kinds(const std::string& p) const override {
    return inner().list_dir_kinds(p);
  }
  std::vector<Result<platform::FileInfo>> lstat_entries(
      const std::string& folder, const std::vector<std::string_view>& names) const override {
    std::vector<Result<platform::FileInfo>> out = inner().lstat_entries(folder, names);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto error = errors_.find(std::string(names[i]));
      if (error != errors_.end()) out[i] = make_error(error->second);
    }
    return out;
  }

 private:
  std::map<std::string, std::string> errors_;
};

struct Seen {
  bool kinds_only = false;
  bool unread = false;
  std::uint64_t size = 0;
};

// What a walk wanting the "*.tmp" files examined and visited, by relative path.
struct Walked {
  std::map<std::string, Seen> examined;
  std::vector<std::string> visited;
};

Walked walk_wanting_tmp(const platform::FileSystem& fs, const std::string& root,
                        const WalkOptions& options) {
  Walked walked;
  std::mutex mutex;
  walk_tree_parallel<int>(
      fs, root, options,
      [](const WalkEntry<int>& entry) { return entry.relative.ends_with(".tmp"); },
      [&](WalkEntry<int>& entry) {
        std::lock_guard lock(mutex);
        walked.examined[entry.relative] = {entry.info.kinds_only, entry.info.metadata_unread,
                                           entry.info.size};
      },
      [&](WalkEntry<int>& entry) {
        walked.visited.push_back(entry.relative);
        return true;
      });
  return walked;
}

TEST(KindsOnlyWalk, StatsTheWantedEntriesAndLeavesOutThoseGoneSinceTheListing) {
  for (std::size_t workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    testing::TempRoot root;
    root.write("w\\a.tmp", "12345");
    root.write("w\\b.log", "1234567");
    root.write("w\\sub\\gone.tmp", "123");
    root.write("w\\sub\\locked.tmp", "1234");
    root.write("w\\sub\\c.tmp", "12");
    root.ctx().fs = std::make_unique<StatFailures>(
        std::move(root.ctx().fs),
        std::map<std::string, std::string>{{"gone.tmp", "No such file or directory (os error 2)"},
                                           {"locked.tmp", "Permission denied (os error 13)"}});
    ScopedScanWorkers scoped(workers);
    WalkOptions options;
    options.kinds_only = true;
    auto [examined, visited] = walk_wanting_tmp(*root.ctx().fs, root.path("w"), options);
    EXPECT_EQ(visited,
              (std::vector<std::string>{"a.tmp", "b.log", "sub", "sub/c.tmp", "sub/locked.tmp"}));
    ASSERT_EQ(examined.size(), 5u);
    EXPECT_FALSE(examined["a.tmp"].kinds_only);
    EXPECT_EQ(examined["a.tmp"].size, 5u);
    EXPECT_EQ(examined["sub/c.tmp"].size, 2u);
    EXPECT_TRUE(examined["b.log"].kinds_only);  // not wanted: never stat'ed
    EXPECT_TRUE(examined["sub"].kinds_only);
    EXPECT_TRUE(examined["sub/locked.tmp"].unread);
    EXPECT_FALSE(examined["sub/locked.tmp"].kinds_only);
  }
}

// Left out: the entries the engine turns down, before they are examined or visited.
// The stats still go by the right names when earlier entries of a folder are left out.
TEST(KindsOnlyWalk, LeavesOutTheEntriesTurnedDownButEntersEveryFolder) {
  for (std::size_t workers : {1u, 4u}) {
    SCOPED_TRACE(workers);
    testing::TempRoot root;
    root.write("w\\a.log", "1234567");
    root.write("w\\b.tmp", "12345");
    root.write("w\\logs.d\\c.log", "1");
    root.write("w\\logs.d\\d.tmp", "123");
    root.write("w\\z.tmp", "12");
    ScopedScanWorkers scoped(workers);
    WalkOptions options;
    options.kinds_only = true;
    options.drop_unwanted = true;
    auto [examined, visited] = walk_wanting_tmp(*root.ctx().fs, root.path("w"), options);
    EXPECT_EQ(visited, (std::vector<std::string>{"b.tmp", "logs.d", "logs.d/d.tmp", "z.tmp"}));
    ASSERT_EQ(examined.size(), 4u);
    EXPECT_EQ(examined["b.tmp"].size, 5u);  // the stat went by b.tmp's name, not a.log's
    EXPECT_EQ(examined["logs.d/d.tmp"].size, 3u);
    EXPECT_EQ(examined["z.tmp"].size, 2u);
    EXPECT_TRUE(examined["logs.d"].kinds_only);
  }
}

}  // namespace
}  // namespace corvantix
