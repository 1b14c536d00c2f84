// Every file engine gives the same result, in the same order, whether its walk, reads and
// hashing run on one thread or on many: on one generated tree with a folder link, a
// folder that cannot be listed, and a cancel in the middle of the walk.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "disk/disk_tree.h"
#include "modules/cancel_after.h"
#include "modules/engine_content.h"
#include "modules/engine_discover.h"
#include "modules/engine_duplicates.h"
#include "modules/engine_path_rules.h"
#include "modules/scan_hooks.h"
#include "modules/scan_workers.h"
#include "support/temp_root.h"

namespace corvantix {
namespace {

using testing::TempRoot;

constexpr std::size_t kManyWorkers = 8;

// Three levels of folders below "t", some named "Cache", files of varied sizes whose
// contents repeat every few files (copies for the duplicates engine) and sometimes hold
// the word the content engine seeks.
void plant_generated_tree(TempRoot& root) {
  std::vector<std::string> rows;
  int n = 0;
  auto files = [&](const std::string& folder, int count) {
    for (int i = 0; i < count; ++i, ++n) {
      const char* ext = n % 3 == 0 ? ".log" : (n % 3 == 1 ? ".bin" : ".txt");
      rows.push_back(folder + "f" + std::to_string(n) + ext + "=" +
                     std::to_string(1 + (n * 37) % 300));
    }
  };
  for (int a = 0; a < 5; ++a) {
    const std::string top = "A" + std::to_string(a) + "/";
    files(top, 4);
    files(top + "Cache/", 6);
    for (int b = 0; b < 4; ++b) {
      const std::string mid = top + "s" + std::to_string(b) + "/";
      files(mid, 5);
      files(mid + "Cache/", 3);
      files(mid + "deep/er/", 2);
    }
  }
  plant_tree(root, root.path("t"), rows);
  // The content engine's word in every fifth file, and copies of equal content beyond
  // equal size: the planted files are all "x" until here.
  for (int i = 0; i < n; i += 5) {
    const std::string& row = rows[static_cast<std::size_t>(i)];
    const std::string relative = "t\\" + testing::windows_relative(row.substr(0, row.rfind('=')));
    root.write(relative, "needle " + std::to_string(i % 4));
  }
}

class EngineWorkers : public ::testing::Test {
 protected:
  EngineWorkers() {
    plant_generated_tree(root_);
    std::string why;  // where links cannot be made (Wine) the tree has none
    make_folder_link(root_, root_.path("t\\A1"), root_.path("t\\A0\\link"), why);
    testing::watch_listing(root_, root_.path("t\\A2\\s1"), {}, true);
  }

  // The result with the parts that differ between any two runs cleared: ids, time spent,
  // and access times (the first run's reads may move them).
  template <class Run>
  ScanResult with_workers(std::size_t workers, std::optional<int> cancel_after, Run&& run) {
    ScopedScanWorkers scoped(workers);
    std::optional<testing::CancelAfter> sink;
    std::optional<ScopedScanProgress> progress;
    if (cancel_after) {
      sink.emplace(*cancel_after);
      progress.emplace(*sink);
    }
    ScanResult result = run(root_.ctx());
    result.elapsed_ms = 0;
    for (ScanItem& item : result.items) {
      item.id.clear();
      item.last_accessed = {};
    }
    return result;
  }

  static std::vector<std::string> paths_of(const ScanResult& result) {
    std::vector<std::string> out;
    for (const ScanItem& item : result.items) out.push_back(item.path);
    return out;
  }

  // One thread and many agree, whole and cancelled at `cancel_after` looks; the
  // cancelled run finds something and less than the whole.
  template <class Run>
  void expect_same_on_any_workers(int cancel_after, Run&& run) {
    const ScanResult one = with_workers(1, std::nullopt, run);
    const ScanResult many = with_workers(kManyWorkers, std::nullopt, run);
    ASSERT_FALSE(one.items.empty());
    EXPECT_EQ(paths_of(one), paths_of(many));
    EXPECT_TRUE(one == many);
    for (const ScanItem& item : one.items) {
      EXPECT_EQ(item.path.find("A2\\s1\\"), std::string::npos) << item.path;
      EXPECT_EQ(item.path.find("\\link\\"), std::string::npos) << item.path;
    }

    const ScanResult one_cut = with_workers(1, cancel_after, run);
    const ScanResult many_cut = with_workers(kManyWorkers, cancel_after, run);
    EXPECT_FALSE(one_cut.items.empty());
    EXPECT_LT(one_cut.items.size(), one.items.size());
    EXPECT_EQ(paths_of(one_cut), paths_of(many_cut));
    EXPECT_TRUE(one_cut == many_cut);
  }

  TempRoot root_;
};

TEST_F(EngineWorkers, PathRuleEngineAgrees) {
  Manifest m;
  m.id = "files";
  m.name = "Files";
  PathSpec spec;
  spec.path = root_.path("t");
  m.scan.paths = {spec};
  m.scan.exclude = {"**/*.txt"};
  expect_same_on_any_workers(150,
                             [&](const platform::Context& ctx) { return run_json_engine(ctx, m); });
}

TEST_F(EngineWorkers, DiscoverEngineAgrees) {
  Manifest m;
  m.id = "caches";
  m.name = "Caches";
  DiscoverRule rule;
  rule.roots = {root_.path("t")};
  rule.min_size_bytes = 0;
  m.discover = rule;
  expect_same_on_any_workers(
      60, [&](const platform::Context& ctx) { return run_discover_engine(ctx, m); });
}

TEST_F(EngineWorkers, DuplicatesEngineAgrees) {
  Manifest m;
  m.id = "copies";
  m.name = "Copies";
  DuplicatesRule rule;
  rule.paths = {root_.path("t")};
  rule.min_size_bytes = 1;
  m.duplicates = rule;
  expect_same_on_any_workers(
      200, [&](const platform::Context& ctx) { return run_duplicates_engine(ctx, m); });
}

TEST_F(EngineWorkers, ContentEngineAgrees) {
  Manifest m;
  m.id = "grep";
  m.name = "Grep";
  ContentRule rule;
  rule.paths = {root_.path("t")};
  rule.pattern = "needle [0-2]";
  m.content = rule;
  expect_same_on_any_workers(
      200, [&](const platform::Context& ctx) { return run_content_engine(ctx, m); });
}

}  // namespace
}  // namespace corvantix
